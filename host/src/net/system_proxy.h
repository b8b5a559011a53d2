#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvane::net {

// The two values the proxy decision is made from, as the platform's settings give them
// ("ProxyEnable" and "ProxyServer" of the Windows Internet Settings; their equivalents
// elsewhere). `bypass` is a no_proxy style list of hosts that go direct.
struct ProxySetting {
  std::optional<std::uint32_t> enable;
  std::optional<std::string> server;
  std::string bypass;
};

// Registry value types, as the Windows API numbers them.
enum class RegistryType : std::uint32_t {
  String = 1,
  ExpandString = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  MultiString = 7,
};

struct RegistryValue {
  std::uint32_t type = 0;
  std::string bytes;
};

// A 4-byte DWORD in either byte order; none for any other type or size.
std::optional<std::uint32_t> registryDword(const RegistryValue& value);

// REG_SZ / REG_EXPAND_SZ (unexpanded) / REG_MULTI_SZ as UTF-8: unpaired surrogates become
// U+FFFD, trailing NULs are dropped, the NULs between strings of a multi-string become
// line feeds. None for any other type.
std::optional<std::string> registryText(const RegistryValue& value);

// The proxy URL a setting stands for, or none.
std::optional<std::string> proxyFromSetting(const ProxySetting& setting);

// The setting the standard proxy environment variables describe (`lookup` reads one).
ProxySetting proxySettingFromEnvironment(const std::function<const char*(const char*)>& lookup);

// True when `host` matches the no_proxy style list (comma separated; "*" matches all;
// "example.com" and ".example.com" match the name and its subdomains; letter case and a
// trailing dot are ignored on both sides).
bool hostBypassesProxy(const std::string& host, const std::string& bypass);

// The platform's current setting (Windows registry; on Linux the desktop's manual proxy
// or else the environment).
ProxySetting readPlatformProxySetting();

// The proxy URL as it may be shown or logged: user information (a password, often) is
// replaced by "***".
std::string redactProxyUrl(const std::string& proxyUrl);

std::optional<std::string> readSystemProxy();
// As readSystemProxy, but none when the platform says `host` goes direct.
std::optional<std::string> readSystemProxyFor(const std::string& host);

}  // namespace korvane::net
