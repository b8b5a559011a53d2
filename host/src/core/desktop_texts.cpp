#include "core/desktop_texts.h"

namespace korvane {

std::string escapeNotificationMarkup(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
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
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string safeDownloadName(std::string_view proposed) {
  const auto lastSeparator = proposed.find_last_of("/\\");
  const std::string_view base =
      lastSeparator == std::string_view::npos ? proposed : proposed.substr(lastSeparator + 1);
  std::string name;
  for (const char c : base) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7f) name += c;
  }
  const auto first = name.find_first_not_of(" .");
  if (first == std::string::npos) return "download";
  name.erase(0, first);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  return name.empty() ? "download" : name;
}

}  // namespace korvane
