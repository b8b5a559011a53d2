#include "core/desktop_texts.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace korvane {

namespace {

constexpr std::size_t kMaxNameBytes = 255;  // the limit of a file name on common file systems
constexpr std::size_t kMaxKeptExtension = 16;

// The next code point of `text` from `at` and its length in bytes; none for a byte that does
// not start a valid UTF-8 sequence (overlong forms and surrogates included), which is then
// one byte long.
struct CodePoint {
  std::optional<char32_t> value;
  std::size_t length = 1;
};

CodePoint nextCodePoint(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if ((lead & 0xe0) == 0xc0) {
    length = 2, value = lead & 0x1f, minimum = 0x80;
  } else if ((lead & 0xf0) == 0xe0) {
    length = 3, value = lead & 0x0f, minimum = 0x800;
  } else if ((lead & 0xf8) == 0xf0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  if (at + length > text.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return {};
    value = (value << 6) | (byte(at + i) & 0x3f);
  }
  if (value < minimum || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return {};
  return {value, length};
}

// Characters that reorder the text around them: a name such as "abc\u202Egnp.exe" would
// show another extension than the one it has.
bool isDirectionControl(char32_t c) {
  return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char32_t c) { return c < 0x20 || (c >= 0x7f && c <= 0x9f); }

// At most `limit` bytes of `text`, cut before a character rather than through it.
std::string_view headOf(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

// Within the byte limit, keeping a short extension when the stem has to be cut.
std::string shortened(const std::string& name) {
  if (name.size() <= kMaxNameBytes) return name;
  const auto dot = name.find_last_of('.');
  const std::string_view extension =
      dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxKeptExtension
          ? std::string_view(name).substr(dot)
          : std::string_view();
  const std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
  return std::string(headOf(stem, kMaxNameBytes - extension.size())) + std::string(extension);
}

std::string trimmedDotsAndSpaces(std::string name) {
  const auto first = name.find_first_not_of(" .");
  if (first == std::string::npos) return "";
  name.erase(0, first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  return name;
}

}  // namespace

std::string escapeNotificationMarkup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const CodePoint point = nextCodePoint(text, at);
    const std::string_view bytes = text.substr(at, point.length);
    at += point.length;
    if (!point.value) {
      escaped += "\xef\xbf\xbd";  // U+FFFD: the markup parser takes only valid UTF-8
      continue;
    }
    switch (*point.value) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      case '\t':
      case '\n':
      case '\r':
        escaped += bytes;
        break;
      default:
        // The other C0 controls are not characters of markup at all: the parser refuses
        // the whole body for one of them.
        if (*point.value >= 0x20) escaped += bytes;
    }
  }
  return escaped;
}

std::string safeDownloadName(std::string_view proposed) {
  const auto lastSeparator = proposed.find_last_of("/\\");
  const std::string_view base =
      lastSeparator == std::string_view::npos ? proposed : proposed.substr(lastSeparator + 1);
  std::string name;
  for (std::size_t at = 0; at < base.size();) {
    const CodePoint point = nextCodePoint(base, at);
    if (point.value && !isControl(*point.value) && !isDirectionControl(*point.value))
      name += base.substr(at, point.length);
    at += point.length;
  }
  name = trimmedDotsAndSpaces(shortened(trimmedDotsAndSpaces(std::move(name))));
  return name.empty() ? "download" : name;
}

}  // namespace korvane
