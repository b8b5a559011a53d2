/*
 * Answers page requests from the table of compressed files built into the program, without
 * touching the disk. serveResource turns the request path into a table path, looks it up,
 * decompresses the match and labels it with a content type. A path that is refused and one that is
 * absent both end in the same 404, so the page cannot tell them apart.
 */
#include "core/resources.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/brotli_codec.h"
#include "core/identity.h"

namespace korvane {

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes exactly one level, and a malformed escape rejects the whole text instead of passing
// through as a literal.
std::optional<std::string> percentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%41" has size 3 and passes with i = 0, while "%4" has
    // size 2 and is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own increment steps past the '%'.
    i += 2;
  }
  return out;
}

bool isSafeSegment(std::string_view segment) {
  if (segment.empty() || segment == "." || segment == "..") return false;
  return std::none_of(segment.begin(), segment.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // A '%' left after one decoding means double encoding; nothing in our bundle needs it.
    return byte < 0x20 || byte == 0x7f || c == '\\' || c == '%' || c == ':';
  });
}

}  // namespace

std::optional<std::string> resourcePathFor(std::string_view requestPath) {
  if (requestPath.empty() || requestPath == "/") return std::string(identity::entryPath);
  if (requestPath.front() != '/') return std::nullopt;
  // Decoding comes before the segment checks, so "/%2e%2e/x" is seen as "/../x" and refused.
  auto decoded = percentDecode(requestPath);
  if (!decoded) return std::nullopt;
  std::string_view rest = std::string_view(*decoded).substr(1);
  while (true) {
    const auto slash = rest.find('/');
    // At the last segment slash is npos, so substr takes all that remains. An empty segment fails,
    // which rules out "/a//b" and a trailing slash.
    if (!isSafeSegment(rest.substr(0, slash))) return std::nullopt;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return decoded;
}

std::string contentTypeFor(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 17> types{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain"},
  }};
  const auto dot = path.rfind('.');
  // The dot must belong to the last segment: "/v1.2/readme" has no extension and gets the fallback
  // type.
  if (dot != std::string_view::npos && path.find('/', dot) == std::string_view::npos) {
    std::string extension(path.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
      // Shifts only ASCII capitals, so the result does not depend on the process locale.
      return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    for (const auto& [suffix, type] : types) {
      if (extension == suffix) return std::string(type);
    }
  }
  return "application/octet-stream";
}

ResourceResponse serveResource(std::span<const EmbeddedFile> table, std::string_view requestPath,
                               const std::string& contentPolicy) {
  ResourceResponse response;
  response.contentType = "text/plain";
  const auto path = resourcePathFor(requestPath);
  // A refused path goes straight to table.end(), so *path is never read while empty.
  const auto file = path ? std::find_if(table.begin(), table.end(),
                                        [&](const auto& f) { return f.path == *path; })
                         : table.end();
  // The status is still the 404 that ResourceResponse starts with.
  if (file == table.end()) {
    response.body = "not found";
    return response;
  }
  auto bytes = decompressBrotli(file->compressed, file->originalSize);
  if (!bytes) {
    response.status = 500;
    response.body = "corrupt resource";
    return response;
  }
  response.status = 200;
  response.contentType = contentTypeFor(*path);
  response.body = std::move(*bytes);
  // Compares the whole type string, so adding a charset to the ".html" entry would silently drop
  // the policy header.
  if (response.contentType == "text/html")
    response.headers.emplace("Content-Security-Policy", contentPolicy);
  return response;
}

}  // namespace korvane
