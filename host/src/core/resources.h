#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// One file of the UI bundle as the generator compiled it in.
struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-x.js"
  std::span<const unsigned char> compressed;
  std::size_t originalSize;
};

// The bundle of this build (generated source).
std::span<const EmbeddedFile> embeddedUiBundle();

struct ResourceResponse {
  int status = 404;
  std::string contentType;
  std::string body;
  std::map<std::string, std::string> headers;
};

// The table path a request path names, or null when it names nothing we could serve
// (traversal, encoded separators, empty segments, control bytes). "/" is the entry page.
std::optional<std::string> resourcePathFor(std::string_view requestPath);

std::string contentTypeFor(std::string_view path);

// Answers a request of the web view from `table` only; HTML carries `contentPolicy`.
ResourceResponse serveResource(std::span<const EmbeddedFile> table, std::string_view requestPath,
                               const std::string& contentPolicy);

}  // namespace korvane
