#include "request_url.h"

#include <algorithm>

#include "url/url.h"

namespace korvane::net {

LogKeys logKeys(const std::string& url) {
  const std::string beforeQuery = url.substr(0, url.find('?'));
  const auto slash = beforeQuery.rfind('/');
  LogKeys keys;
  keys.label = slash == std::string::npos ? beforeQuery : beforeQuery.substr(slash + 1);
  const auto at = url.find("secid=");
  if (at == std::string::npos) {
    keys.secid = "-";
  } else {
    const auto start = at + 6;
    keys.secid = url.substr(start, url.find('&', start) - start);
  }
  return keys;
}

namespace {

bool isDigitLabel(std::string_view label) {
  return !label.empty() &&
         std::all_of(label.begin(), label.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// True when `prefix` is zero or more digit labels, each followed by ".".
bool isDigitLabelPrefix(std::string_view prefix) {
  while (!prefix.empty()) {
    const auto dot = prefix.find('.');
    if (dot == std::string_view::npos || !isDigitLabel(prefix.substr(0, dot))) return false;
    prefix.remove_prefix(dot + 1);
  }
  return true;
}

}  // namespace

bool isAllowedHost(const std::string& host, const NetConfig& config) {
  const auto& exact = config.allowedExactHosts;
  if (std::find(exact.begin(), exact.end(), host) != exact.end()) return true;
  return std::any_of(
      config.quoteHostFamily.begin(), config.quoteHostFamily.end(), [&](const std::string& family) {
        if (host.size() < family.size() || !host.ends_with(family)) return false;
        return isDigitLabelPrefix(std::string_view(host).substr(0, host.size() - family.size()));
      });
}

ValidatedUrl validateFetchUrl(const std::string& url, const NetConfig& config) {
  const UrlParse parsed = parseUrl(url);
  ValidatedUrl result;
  if (!parsed.parts) {
    result.error = parsed.error;
  } else if (parsed.parts->scheme != "https") {
    result.error = "only HTTPS requests are allowed";
  } else if (parsed.parts->host.empty()) {
    result.error = "URL is missing a host";
  } else if (!isAllowedHost(parsed.parts->host, config)) {
    result.error = "host is not allowed: " + parsed.parts->host;
  } else {
    result.ok = true;
    result.host = parsed.parts->host;
    result.pathAndQuery = pathAndQuery(*parsed.parts);
  }
  return result;
}

}  // namespace korvane::net
