/*
 * Reads URLs with libcurl's URL API and hands out plain strings, so no curl handle leaves these
 * functions. parseUrl does the splitting and parseUrlWithHost narrows its result to URLs with a
 * scheme and a host. resolveReference uses a handle of its own, and both entry points turn away
 * control characters before curl sees the text.
 */
#include "url/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

namespace korvane {

namespace {

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// The part's text, or none when the URL has none of it.
std::optional<std::string> part(CURLU* url, CURLUPart which) {
  char* text = nullptr;
  if (curl_url_get(url, which, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
  std::string value(text);
  curl_free(text);
  return value;
}

std::string lowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](char c) {
    // Only A to Z change, whatever the locale; bytes of UTF-8 text pass through untouched.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return text;
}

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is -61 and would pass for a control
    // character below 0x20 without this cast.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f;
  });
}

}  // namespace

UrlParse parseUrl(std::string_view text) {
  // The parser reads a C string: a NUL would silently end the URL early.
  if (hasControlCharacter(text)) return {std::nullopt, "URL contains a control character"};
  UrlHandle url(curl_url(), curl_url_cleanup);
  if (!url) return {std::nullopt, "out of memory"};
  const std::string input(text);
  const CURLUcode rc =
      curl_url_set(url.get(), CURLUPART_URL, input.c_str(), CURLU_NON_SUPPORT_SCHEME);
  UrlParts parts;
  if (rc == CURLUE_NO_HOST) {
    // The parser refuses an empty authority outright; callers still check the scheme before
    // the host, so read it off the raw text.
    parts.scheme = lowerAscii(input.substr(0, std::min(input.find(':'), input.size())));
    parts.path = "/";
    return {parts, ""};
  }
  if (rc != CURLUE_OK) return {std::nullopt, curl_url_strerror(rc)};
  parts.scheme = lowerAscii(part(url.get(), CURLUPART_SCHEME).value_or(""));
  parts.host = lowerAscii(part(url.get(), CURLUPART_HOST).value_or(""));
  parts.port = part(url.get(), CURLUPART_PORT).value_or("");
  parts.hasUserInfo = !part(url.get(), CURLUPART_USER).value_or("").empty() ||
                      !part(url.get(), CURLUPART_PASSWORD).value_or("").empty();
  parts.path = part(url.get(), CURLUPART_PATH).value_or("");
  if (parts.path.empty()) parts.path = "/";
  parts.query = part(url.get(), CURLUPART_QUERY);
  return {parts, ""};
}

std::optional<UrlParts> parseUrlWithHost(std::string_view text) {
  auto parsed = parseUrl(text);
  if (!parsed.parts || parsed.parts->scheme.empty() || parsed.parts->host.empty())
    return std::nullopt;
  // A member of a local is not moved implicitly on return; without std::move the strings would be
  // copied.
  return std::move(parsed.parts);
}

std::optional<std::string> resolveReference(std::string_view base, std::string_view reference) {
  if (hasControlCharacter(base) || hasControlCharacter(reference)) return std::nullopt;
  UrlHandle url(curl_url(), curl_url_cleanup);
  const std::string baseText(base);
  const std::string referenceText(reference);
  if (!url ||
      curl_url_set(url.get(), CURLUPART_URL, baseText.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_URL, referenceText.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  return part(url.get(), CURLUPART_URL);
}

std::string pathAndQuery(const UrlParts& parts) {
  // Tests for presence, not for text: path "/p" with an empty query gives "/p?", and with none
  // "/p".
  return parts.query ? parts.path + "?" + *parts.query : parts.path;
}

}  // namespace korvane
