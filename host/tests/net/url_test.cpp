#include <gtest/gtest.h>

#include "net_config.h"
#include "request_url.h"

namespace korvane::net {
namespace {

struct ValidationCase {
  const char* url;
  const char* error;  // "" when the URL passes
  const char* pathAndQuery = "";
};

TEST(FetchUrlValidation, ChecksInOrder) {
  const NetConfig config = productionNetConfig();
  const ValidationCase cases[] = {
      {"https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.600000&klt=101", "",
       "/api/qt/stock/kline/get?secid=1.600000&klt=101"},
      {"HTTPS://PUSH2.EastMoney.com/api/qt/stock/get", "", "/api/qt/stock/get"},
      {"https://ifzq.gtimg.cn", "", "/"},
      {"https://korvane.tavro.app/a/../update.json?", "", "/update.json?"},
      {"https://19.push2.eastmoney.com/x", "", "/x"},
      {"https://1.22.333.push2delay.eastmoney.com/x", "", "/x"},
      {"http://push2.eastmoney.com/x", "only HTTPS requests are allowed"},
      {"ftp://push2.eastmoney.com/x", "only HTTPS requests are allowed"},
      {"http:///x", "only HTTPS requests are allowed"},
      {"https://", "URL is missing a host"},
      {"https://:443/x", "URL is missing a host"},
      {"not a url", "Bad scheme"},
      {"https://push2.eastmoney.com/a b", "Bad path"},
      {"https://1a.push2.eastmoney.com/x", "host is not allowed: 1a.push2.eastmoney.com"},
      {"https://.push2.eastmoney.com/x", "host is not allowed: .push2.eastmoney.com"},
      {"https://1..push2.eastmoney.com/x", "host is not allowed: 1..push2.eastmoney.com"},
      {"https://search.push2.eastmoney.com/x", "host is not allowed: search.push2.eastmoney.com"},
      {"https://searchapi.eastmoney.com/x", "host is not allowed: searchapi.eastmoney.com"},
      {"https://evil.com/push2.eastmoney.com", "host is not allowed: evil.com"},
      {"https://push2.eastmoney.com.evil.com/",
       "host is not allowed: push2.eastmoney.com.evil.com"},
      {"https://push2.eastmoney.com./x", "host is not allowed: push2.eastmoney.com."},
      {"https://1push2.eastmoney.com/x", "host is not allowed: 1push2.eastmoney.com"},
      {"https://x.ifzq.gtimg.cn/", "host is not allowed: x.ifzq.gtimg.cn"},
  };
  // Control characters end nothing early: the whole text is checked, NUL included.
  for (const std::string& url :
       {std::string("https://evil.example.com\0.push2.eastmoney.com/x", 47),
        std::string("https://push2.eastmoney.com/x\0secid=1", 37),
        std::string("https://push2.eastmoney.com/x\tsecid=1"),
        std::string("https://push2.eastmoney.com/x\x7f")}) {
    const ValidatedUrl result = validateFetchUrl(url, config);
    EXPECT_FALSE(result.ok) << url;
    EXPECT_EQ(result.error, "URL contains a control character") << url;
  }
  for (const auto& c : cases) {
    const ValidatedUrl result = validateFetchUrl(c.url, config);
    EXPECT_EQ(result.error, c.error) << c.url;
    EXPECT_EQ(result.ok, std::string(c.error).empty()) << c.url;
    if (result.ok) {
      EXPECT_EQ(result.pathAndQuery, c.pathAndQuery) << c.url;
    }
  }
}

TEST(FetchUrlValidation, EveryConfiguredAlternativeHostIsAllowed) {
  const NetConfig config = productionNetConfig();
  for (const auto& host : config.alternativeQuoteHosts)
    EXPECT_TRUE(isAllowedHost(host, config)) << host;
}

TEST(LogKeys, ComeFromTheRawText) {
  struct Case {
    const char* url;
    const char* label;
    const char* secid;
  };
  const Case cases[] = {
      {"https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.600000&klt=101", "get",
       "1.600000"},
      {"https://h/a/b/?secid=0.000001", "", "0.000001"},
      {"https://h/list?x=1&secid=", "list", ""},
      {"https://h/list?x=/y&secid=1.1", "list", "1.1"},
      {"https://h/list", "list", "-"},
      {"no-slash", "no-slash", "-"},
      {"", "", "-"},
      {"https://h/q?secid=1.2?secid=3", "q", "1.2?secid=3"},
  };
  for (const auto& c : cases) {
    const LogKeys keys = logKeys(c.url);
    EXPECT_EQ(keys.label, c.label) << c.url;
    EXPECT_EQ(keys.secid, c.secid) << c.url;
  }
}

TEST(NetOverride, RedirectsOnlyWhatItNames) {
  const auto applied = applyNetOverride(productionNetConfig(), R"({
    "resolve": {"push2.eastmoney.com": ["127.0.0.2"], "*": ["127.0.0.1"]},
    "connect": {"223.5.5.5": "127.0.0.1"},
    "caFile": "/tmp/ca.pem", "httpsPort": 44300, "httpPort": 8080, "other": true})");
  ASSERT_TRUE(applied.config) << applied.error;
  EXPECT_EQ(applied.config->resolve.at("push2.eastmoney.com"),
            std::vector<std::string>{"127.0.0.2"});
  EXPECT_EQ(dialledAddress(*applied.config, "223.5.5.5"), "127.0.0.1");
  EXPECT_EQ(dialledAddress(*applied.config, "1.1.1.1"), "1.1.1.1");
  EXPECT_EQ(applied.config->caFile, "/tmp/ca.pem");
  EXPECT_EQ(applied.config->httpsPort, 44300);
  EXPECT_EQ(applied.config->httpPort, 8080);

  for (const char* broken :
       {"[]", "{", R"({"httpsPort": 70000})", R"({"resolve": {"a": "127.0.0.1"}})"}) {
    const auto rejected = applyNetOverride(productionNetConfig(), broken);
    EXPECT_FALSE(rejected.config) << broken;
    EXPECT_FALSE(rejected.error.empty()) << broken;
  }
  const NetConfig production = productionNetConfig();
  EXPECT_TRUE(production.resolve.empty());
  EXPECT_TRUE(production.caFile.empty());
  EXPECT_EQ(production.httpsPort, 443);
}

}  // namespace
}  // namespace korvane::net
