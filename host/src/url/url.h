#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The parts of an absolute URL as a real parser (libcurl's URL API) reads them. The host's
// one URL parser: the bridge checks, open_url and the network gateway all read URLs here.
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty when the authority names none ("https:///x")
  std::string port;    // empty when the URL names none
  bool hasUserInfo = false;
  std::string path;                  // "/" when the URL has none
  std::optional<std::string> query;  // without the "?", present even when empty
};

struct UrlParse {
  std::optional<UrlParts> parts;
  std::string error;  // the parser's description when `parts` is empty
};

// Parses an absolute URL (no scheme guessing; schemes the client cannot fetch are still
// parsed). A control character anywhere, NUL included, is an error rather than the end of
// the text.
UrlParse parseUrl(std::string_view text);

// The parts of an absolute URL with a host, or none ("about:blank", "data:...", "https:///x").
std::optional<UrlParts> parseUrlWithHost(std::string_view text);

// `reference` (absolute, or relative as in a Location header) read against `base`, as an
// absolute URL; none when it cannot be.
std::optional<std::string> resolveReference(std::string_view base, std::string_view reference);

// The path, then "?" and the query when the URL has one: what a request line carries.
std::string pathAndQuery(const UrlParts& parts);

}  // namespace korvane
