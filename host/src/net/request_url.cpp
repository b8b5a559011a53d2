#include "request_url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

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

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};

std::string urlPart(CURLU* handle, CURLUPart part, bool* present = nullptr) {
  char* value = nullptr;
  const bool found = curl_url_get(handle, part, &value, 0) == CURLUE_OK && value != nullptr;
  if (present != nullptr) *present = found;
  std::string text = found ? value : "";
  curl_free(value);
  return text;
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

ParsedUrl parseUrl(const std::string& url) {
  ParsedUrl parsed;
  std::unique_ptr<CURLU, UrlHandleDeleter> handle(curl_url());
  if (!handle) {
    parsed.error = "out of memory";
    return parsed;
  }
  const CURLUcode rc =
      curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (rc == CURLUE_NO_HOST) {
    // The parser refuses an empty authority outright; keep the checks' own order
    // (scheme before host) by reading the scheme off the raw text.
    const auto colon = url.find(':');
    parsed.scheme = lowerAscii(url.substr(0, colon == std::string::npos ? 0 : colon));
    parsed.ok = true;
    return parsed;
  }
  if (rc != CURLUE_OK) {
    parsed.error = curl_url_strerror(rc);
    return parsed;
  }
  parsed.ok = true;
  parsed.scheme = lowerAscii(urlPart(handle.get(), CURLUPART_SCHEME));
  parsed.host = lowerAscii(urlPart(handle.get(), CURLUPART_HOST));
  bool hasQuery = false;
  const std::string query = urlPart(handle.get(), CURLUPART_QUERY, &hasQuery);
  parsed.pathAndQuery = urlPart(handle.get(), CURLUPART_PATH);
  if (parsed.pathAndQuery.empty()) parsed.pathAndQuery = "/";
  if (hasQuery) parsed.pathAndQuery += "?" + query;
  return parsed;
}

ValidatedUrl validateFetchUrl(const std::string& url, const NetConfig& config) {
  const ParsedUrl parsed = parseUrl(url);
  ValidatedUrl result;
  if (!parsed.ok) {
    result.error = parsed.error;
  } else if (parsed.scheme != "https") {
    result.error = "only HTTPS requests are allowed";
  } else if (parsed.host.empty()) {
    result.error = "URL is missing a host";
  } else if (!isAllowedHost(parsed.host, config)) {
    result.error = "host is not allowed: " + parsed.host;
  } else {
    result.ok = true;
    result.host = parsed.host;
    result.pathAndQuery = parsed.pathAndQuery;
  }
  return result;
}

}  // namespace korvane::net
