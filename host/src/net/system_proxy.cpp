/*
 * Turns a platform's raw proxy settings into one proxy URL, or none for a direct connection.
 * Registry bytes are decoded to numbers and UTF-8 text, environment variables are folded into the
 * same ProxySetting, and proxyFromSetting decides from that. readSystemProxyFor puts the bypass
 * list in front of this decision. No state is kept between calls, so each read asks the platform
 * again.
 */
#include "system_proxy.h"

#include <algorithm>
#include <vector>

namespace korvane::net {

namespace {

// The lead byte carries the top bits and each following byte six more: 0x20AC becomes E2 82 AC.
// Surrogates are not checked here; utf16leToUtf8 replaces unpaired ones before calling.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

std::string utf16leToUtf8(const std::string& bytes) {
  std::vector<std::uint16_t> units;
  // Stops before a lone last byte, so an odd length loses that byte instead of reading past the
  // end.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) |
                                               (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  std::string text;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const std::uint16_t unit = units[i];
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
      // 0x1F600.
      appendUtf8(text, 0x10000u + ((unit - 0xD800u) << 10) + (units[i + 1] - 0xDC00u));
      // The low half is already used; without this step it would be seen again as unpaired and add
      // a U+FFFD.
      ++i;
    } else if (high || low) {
      appendUtf8(text, 0xFFFD);
    } else {
      appendUtf8(text, unit);
    }
  }
  return text;
}

std::string trim(const std::string& text) {
  const auto isSpace = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
  // For blank text, first is the end and last is the beginning, so the comparison yields an empty
  // string.
  return first < last ? std::string(first, last) : std::string();
}

// Only `a` is lowered, so `b` must be given in lower case.
bool equalsIgnoringCase(const std::string& a, const char* b) {
  const std::string_view other(b);
  return a.size() == other.size() &&
         std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

// Empty parts are kept, and there is always at least one part: "a,,b" gives three, an empty text
// gives one empty part.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// The value of the first "https=" entry, else of the first "http=" entry.
std::optional<std::string> perProtocolValue(const std::string& list) {
  std::optional<std::string> http;
  for (const auto& entry : split(list, ';')) {
    const auto equals = entry.find('=');
    if (equals == std::string::npos) continue;
    const std::string key = entry.substr(0, equals);
    if (equalsIgnoringCase(key, "https")) return trim(entry.substr(equals + 1));
    // Only remembered, because an https entry may still follow and takes precedence.
    if (!http && equalsIgnoringCase(key, "http")) http = trim(entry.substr(equals + 1));
  }
  return http;
}

}  // namespace

std::optional<std::uint32_t> registryDword(const RegistryValue& value) {
  if (value.bytes.size() != 4) return std::nullopt;
  const auto byte = [&](std::size_t i) {
    // Going through unsigned char prevents sign extension, which would turn a byte 0x80 into
    // 0xFFFFFF80 and spoil the OR below.
    return static_cast<std::uint32_t>(static_cast<unsigned char>(value.bytes[i]));
  };
  if (value.type == static_cast<std::uint32_t>(RegistryType::Dword)) {
    // Bytes 01 00 00 00 give 1 here and 0x01000000 in the big-endian branch.
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
  }
  if (value.type == static_cast<std::uint32_t>(RegistryType::DwordBigEndian)) {
    return byte(3) | byte(2) << 8 | byte(1) << 16 | byte(0) << 24;
  }
  return std::nullopt;
}

std::optional<std::string> registryText(const RegistryValue& value) {
  const auto type = static_cast<RegistryType>(value.type);
  if (type != RegistryType::String && type != RegistryType::ExpandString &&
      type != RegistryType::MultiString) {
    return std::nullopt;
  }
  std::string text = utf16leToUtf8(value.bytes);
  while (!text.empty() && text.back() == '\0') text.pop_back();
  // The terminators must be gone by now, or they would turn into line feeds too: "a", NUL, "b",
  // NUL, NUL ends as "a", line feed, "b".
  if (type == RegistryType::MultiString) std::replace(text.begin(), text.end(), '\0', '\n');
  return text;
}

std::optional<std::string> proxyFromSetting(const ProxySetting& setting) {
  if (!setting.enable || *setting.enable == 0 || !setting.server) return std::nullopt;
  const std::string text = trim(*setting.server);
  if (text.empty()) return std::nullopt;
  // An equals sign marks a per-protocol list; anything else is one proxy for every protocol. A
  // list with neither an https nor an http entry means no proxy.
  std::optional<std::string> value =
      text.find('=') == std::string::npos ? text : perProtocolValue(text);
  if (!value) return std::nullopt;
  if (value->starts_with("http://") || value->starts_with("https://") ||
      value->starts_with("socks5"))
    return value;
  return "http://" + *value;
}

ProxySetting proxySettingFromEnvironment(const std::function<const char*(const char*)>& lookup) {
  ProxySetting setting;
  for (const char* name :
       {"https_proxy", "HTTPS_PROXY", "http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) {
    const char* value = lookup(name);
    // An empty variable counts as unset, so the search goes on to the next name. If none is set,
    // enable stays empty and proxyFromSetting answers none.
    if (value != nullptr && *value != '\0') {
      setting.enable = 1;
      setting.server = value;
      break;
    }
  }
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    const char* value = lookup(name);
    if (value != nullptr && *value != '\0') {
      setting.bypass = value;
      break;
    }
  }
  return setting;
}

// A name as the no_proxy match compares it, the way libcurl does: letter case and one
// trailing dot do not count.
std::string comparableName(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name.ends_with('.')) name.pop_back();
  return name;
}

bool hostBypassesProxy(const std::string& requested, const std::string& bypass) {
  const std::string host = comparableName(requested);
  for (const auto& raw : split(bypass, ',')) {
    std::string entry = comparableName(trim(raw));
    if (entry == "*") return true;
    if (entry.starts_with(".")) entry.erase(0, 1);
    // Blank entries come from doubled or trailing commas, and would otherwise equal an empty host.
    if (entry.empty()) continue;
    // The added dot keeps the match on a label boundary: "example.com" covers "a.example.com" but
    // not "badexample.com".
    if (host == entry || (host.size() > entry.size() && host.ends_with("." + entry))) return true;
  }
  return false;
}

std::string redactProxyUrl(const std::string& proxyUrl) {
  const auto schemeEnd = proxyUrl.find("://");
  const std::size_t authority = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  // With no delimiter the search gives npos, the largest size_t, so min picks the end of the
  // string.
  const std::size_t authorityEnd =
      std::min(proxyUrl.find_first_of("/?#", authority), proxyUrl.size());
  // Searching back from the end of the authority ignores an '@' in the path, and taking the last
  // one hides a password that contains '@' itself. The zero case keeps the subtraction from
  // wrapping.
  const auto at = proxyUrl.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
  if (at == std::string::npos || at < authority) return proxyUrl;
  return proxyUrl.substr(0, authority) + "***" + proxyUrl.substr(at);
}

std::optional<std::string> readSystemProxy() {
  return proxyFromSetting(readPlatformProxySetting());
}

std::optional<std::string> readSystemProxyFor(const std::string& host) {
  // One read serves both the bypass check and the proxy, so the two come from the same setting.
  const ProxySetting setting = readPlatformProxySetting();
  if (hostBypassesProxy(host, setting.bypass)) return std::nullopt;
  return proxyFromSetting(setting);
}

}  // namespace korvane::net
