#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// The parts of an absolute URL as a real parser (libcurl's URL API) reads them.
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;
  std::string port;  // empty when the URL names none
  bool hasUserInfo = false;
  std::string path;
};

// Null for anything that is not an absolute URL with an authority ("about:blank", "data:...").
std::optional<UrlParts> parseUrl(std::string_view text);

}  // namespace korvane
