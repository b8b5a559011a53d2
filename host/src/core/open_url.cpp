/*
 * Decides whether an address from the page may be handed to the system, returning null for yes and
 * a message for no. The text is screened for blanks and control bytes first, then its scheme
 * selects the check: web addresses must parse, while mail and phone addresses only need something
 * after the colon.
 */
#include "core/open_url.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "url/url.h"

namespace korvane {

namespace {

// The scheme as RFC 3986 spells it (letter, then letters, digits, "+", "-", "."), lower-cased;
// empty when the text does not begin with one.
std::string schemeOf(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(url[0])))
    return {};
  std::string scheme;
  for (const char c : url.substr(0, colon)) {
    const auto byte = static_cast<unsigned char>(c);
    // A character outside the scheme alphabet before the first colon means there is no scheme, so
    // "a/b:c" yields an empty string.
    if (!std::isalnum(byte) && c != '+' && c != '-' && c != '.') return {};
    scheme += static_cast<char>(std::tolower(byte));
  }
  return scheme;
}

bool hasControlOrSpace(std::string_view url) {
  return std::any_of(url.begin(), url.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Space, NUL and the other C0 controls fall under the first test; bytes from 0x80 up pass.
    return byte <= 0x20 || byte == 0x7f;
  });
}

}  // namespace

std::optional<std::string> openUrlRefusal(std::string_view url) {
  const std::string refusal = "open_url only opens http, https, mailto and tel addresses";
  if (url.empty() || hasControlOrSpace(url)) return refusal;
  const std::string scheme = schemeOf(url);
  if (scheme == "http" || scheme == "https") {
    const auto parts = parseUrlWithHost(url);
    if (!parts) return "open_url cannot parse the address";
    return std::nullopt;
  }
  // The extra one counts the colon: "tel:" has 4 characters against 3 + 1 and is refused, while
  // "tel:1" passes.
  if ((scheme == "mailto" || scheme == "tel") && url.size() > scheme.size() + 1)
    return std::nullopt;
  return refusal;
}

}  // namespace korvane
