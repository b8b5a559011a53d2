#include "answer.h"

#include <charconv>
#include <cstdio>

namespace korvane::sim {

std::string queryValue(const Query& query, std::string_view name, std::string_view fallback) {
  const auto it = query.find(name);
  return it == query.end() ? std::string(fallback) : it->second;
}

int queryInt(const Query& query, std::string_view name, int fallback) {
  const auto it = query.find(name);
  if (it == query.end()) return fallback;
  int value = 0;
  const char* begin = it->second.data();
  const char* end = begin + it->second.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  return ec == std::errc() && ptr == end ? value : fallback;
}

std::string fixed(double value, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

Answer jsonAnswer(std::string body) { return {200, "application/json; charset=utf-8", std::move(body)}; }

Answer notFound() {
  return {404, "text/html; charset=utf-8",
          "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<center><h1>404 Not "
          "Found</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n"};
}

}  // namespace korvane::sim
