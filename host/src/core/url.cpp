#include "core/url.h"

#include <curl/curl.h>

#include <memory>

namespace korvane {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// The part's text, or "" when the URL has none of it.
std::string part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

}  // namespace

std::optional<UrlParts> parseUrl(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  UrlHandle url(curl_url(), curl_url_cleanup);
  if (!url) return std::nullopt;
  const std::string input(text);
  // Only absolute URLs: no scheme guessing, and schemes curl cannot fetch are still parsed.
  if (curl_url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  UrlParts parts;
  parts.scheme = part(url.get(), CURLUPART_SCHEME);
  parts.host = part(url.get(), CURLUPART_HOST);
  parts.port = part(url.get(), CURLUPART_PORT);
  parts.hasUserInfo =
      !part(url.get(), CURLUPART_USER).empty() || !part(url.get(), CURLUPART_PASSWORD).empty();
  parts.path = part(url.get(), CURLUPART_PATH);
  if (parts.scheme.empty() || parts.host.empty()) return std::nullopt;
  return parts;
}

}  // namespace korvane
