#include "system_proxy.h"

#include <gtest/gtest.h>

#include <map>

namespace korvane::net {
namespace {

std::string utf16(const std::u16string& text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

RegistryValue value(RegistryType type, std::string bytes) {
  return {static_cast<std::uint32_t>(type), std::move(bytes)};
}

TEST(RegistryDecoding, Dwords) {
  EXPECT_EQ(registryDword(value(RegistryType::Dword, std::string("\x01\x00\x00\x00", 4))), 1u);
  EXPECT_EQ(registryDword(value(RegistryType::DwordBigEndian, std::string("\x00\x00\x00\x01", 4))),
            1u);
  EXPECT_EQ(registryDword(value(RegistryType::Dword, std::string("\x00\x00\x00\x00", 4))), 0u);
  EXPECT_EQ(registryDword(value(RegistryType::Dword, std::string("\x01\x00", 2))), std::nullopt);
  EXPECT_EQ(registryDword(value(RegistryType::String, utf16(u"1"))), std::nullopt);
  EXPECT_EQ(registryDword(value(RegistryType::Binary, std::string("\x01\x00\x00\x00", 4))),
            std::nullopt);
}

TEST(RegistryDecoding, Strings) {
  struct Case {
    RegistryType type;
    std::string bytes;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {RegistryType::String, utf16(u"127.0.0.1:7890"), "127.0.0.1:7890"},
      {RegistryType::String, utf16(std::u16string(u"host:1\0\0", 8)), "host:1"},
      {RegistryType::ExpandString, utf16(u"%PROXY%:80"), "%PROXY%:80"},
      {RegistryType::MultiString, utf16(std::u16string(u"a\0b\0\0", 5)), "a\nb"},
      {RegistryType::String, utf16(u"\x4EE3\x7406"), "\xE4\xBB\xA3\xE7\x90\x86"},
      {RegistryType::String, utf16(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80"},
      {RegistryType::String, utf16(u"a\xD800z"), "a\xEF\xBF\xBDz"},
      {RegistryType::String, utf16(u"\xDC00"), "\xEF\xBF\xBD"},
      {RegistryType::String, "", ""},
      {RegistryType::Dword, std::string("\x01\x00\x00\x00", 4), std::nullopt},
      {RegistryType::Binary, utf16(u"x"), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(registryText(value(c.type, c.bytes)), c.text) << c.text.value_or("none");
}

TEST(ProxyFromSetting, FollowsTheListRules) {
  struct Case {
    std::optional<std::uint32_t> enable;
    std::optional<std::string> server;
    std::optional<std::string> proxy;
  };
  const Case cases[] = {
      {1, "127.0.0.1:7890", "http://127.0.0.1:7890"},
      {1, "  127.0.0.1:7890 \n", "http://127.0.0.1:7890"},
      {1, "http=127.0.0.1:8080;https=127.0.0.1:8443", "http://127.0.0.1:8443"},
      {1, "http=proxy:80;https=secure:443", "http://secure:443"},
      {1, "HTTP=proxy:80", "http://proxy:80"},
      {1, "HtTpS= secure:1 ;http=p:2", "http://secure:1"},
      {1, "ftp=10.0.0.1:21", std::nullopt},
      {1, "socks=10.0.0.1:1080;ftp=x:1", std::nullopt},
      {1, "http=used:2; https=ignored:1", "http://used:2"},
      {1, "garbage;http=first:1;http=second:2", "http://first:1"},
      {1, "https=", "http://"},
      {1, "socks5://127.0.0.1:1080", "socks5://127.0.0.1:1080"},
      {1, "https://p:3128", "https://p:3128"},
      {1, "HTTP://p:1", "http://HTTP://p:1"},
      {1, "   ", std::nullopt},
      {0, "127.0.0.1:7890", std::nullopt},
      {std::nullopt, "127.0.0.1:7890", std::nullopt},
      {1, std::nullopt, std::nullopt},
      {2, "p:1", "http://p:1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(proxyFromSetting({c.enable, c.server, ""}), c.proxy) << c.server.value_or("none");
  }
}

TEST(ProxyFromEnvironment, PrefersHttpsThenHttpThenAll) {
  struct Case {
    std::map<std::string, std::string> env;
    std::optional<std::string> proxy;
    std::string bypass;
  };
  const Case cases[] = {
      {{}, std::nullopt, ""},
      {{{"http_proxy", "p:1"}, {"https_proxy", "s:2"}}, "http://s:2", ""},
      {{{"HTTP_PROXY", "http://p:1"}, {"all_proxy", "socks5h://a:3"}}, "http://p:1", ""},
      {{{"ALL_PROXY", "socks5h://a:3"}, {"NO_PROXY", "example.com"}},
       "socks5h://a:3",
       "example.com"},
      {{{"https_proxy", ""}, {"http_proxy", "p:1"}}, "http://p:1", ""},
  };
  for (const auto& c : cases) {
    const ProxySetting setting = proxySettingFromEnvironment([&](const char* name) -> const char* {
      const auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(proxyFromSetting(setting), c.proxy);
    EXPECT_EQ(setting.bypass, c.bypass);
  }
}

TEST(HostBypassesProxy, MatchesNamesAndSubdomains) {
  struct Case {
    const char* host;
    const char* bypass;
    bool direct;
  };
  const Case cases[] = {
      {"push2.eastmoney.com", "", false},
      {"push2.eastmoney.com", "*", true},
      {"push2.eastmoney.com", "localhost, eastmoney.com", true},
      {"push2.eastmoney.com", ".eastmoney.com", true},
      {"eastmoney.com", ".eastmoney.com", true},
      {"noteastmoney.com", "eastmoney.com", false},
      {"push2.eastmoney.com", "127.0.0.0/8,::1", false},
      {"push2.eastmoney.com", "EastMoney.COM", true},
      {"PUSH2.eastmoney.com", ".eastmoney.com", true},
      {"push2.eastmoney.com.", "eastmoney.com", true},
      {"push2.eastmoney.com", "push2.eastmoney.com.", true},
      {"push2.eastmoney.com", ".EASTMONEY.COM.", true},
      {"eastmoney.com.evil", "eastmoney.com", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(hostBypassesProxy(c.host, c.bypass), c.direct) << c.host << " / " << c.bypass;
}

TEST(RedactProxyUrl, HidesTheUserInformationOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://user:pass@proxy:3128", "http://***@proxy:3128"},
      {"socks5h://u@127.0.0.1:1080/", "socks5h://***@127.0.0.1:1080/"},
      {"http://a%40b:p@ss@proxy:3128", "http://***@proxy:3128"},
      {"http://proxy:3128/path@x", "http://proxy:3128/path@x"},
      {"user:pass@proxy:3128", "***@proxy:3128"},
      {"http://127.0.0.1:7890", "http://127.0.0.1:7890"},
      {"", ""},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(redactProxyUrl(url), shown) << url;
}

}  // namespace
}  // namespace korvane::net

namespace korvane::net {
namespace {

// On Linux a desktop without a manual proxy leaves the decision to the environment.
TEST(ReadSystemProxy, FallsBackToTheEnvironment) {
  setenv("GSETTINGS_BACKEND", "memory", 1);  // a desktop in its default mode, "none"
  setenv("https_proxy", "127.0.0.1:7890", 1);
  setenv("no_proxy", "ifzq.gtimg.cn", 1);
  EXPECT_EQ(readSystemProxy(), "http://127.0.0.1:7890");
  EXPECT_EQ(readSystemProxyFor("push2.eastmoney.com"), "http://127.0.0.1:7890");
  EXPECT_EQ(readSystemProxyFor("ifzq.gtimg.cn"), std::nullopt);
  unsetenv("https_proxy");
  unsetenv("no_proxy");
}

}  // namespace
}  // namespace korvane::net
