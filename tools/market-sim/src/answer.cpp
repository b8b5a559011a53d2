/*
 * Holds the small helpers that services use to read query parameters and write answers. Numbers
 * and strings are turned into JSON text by hand, and the finished body is wrapped in an Answer
 * with its status and content type.
 */
#include "answer.h"

#include <charconv>
#include <cmath>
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
  // The whole text must be a number that fits an int, so "12a", an empty value or an overflow
  // gives the fallback.
  return ec == std::errc() && ptr == end ? value : fallback;
}

// Hot path of every K-line answer: integer arithmetic instead of printf.
void appendFixed(std::string& out, double value, int decimals) {
  static constexpr int64_t kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  // The limit keeps the scaled value in range: 1e12 times the largest scale, 1e6, is 1e18, which
  // fits an int64_t. Everything else goes to printf.
  if (decimals < 0 || decimals > 6 || !std::isfinite(value) || std::fabs(value) > 1e12) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    out += buf;
    return;
  }
  const int64_t scale = kScales[decimals];
  // For -3.14159 with two decimals this is -314, which is written as a sign, 314 / 100 = 3 and the
  // remainder 14.
  const int64_t scaled = std::llround(value * static_cast<double>(scale));
  const int64_t magnitude = scaled < 0 ? -scaled : scaled;
  char buf[48];
  char* p = buf;
  // The sign comes from the rounded number, so -0.001 with two decimals gives "0.00", not "-0.00".
  if (scaled < 0) *p++ = '-';
  p = std::to_chars(p, buf + sizeof buf, magnitude / scale).ptr;
  if (decimals > 0) {
    *p++ = '.';
    int64_t fraction = magnitude % scale;
    // Going from the highest digit down keeps leading zeros: 1.05 leaves 5, written as 0 and then
    // 5.
    for (int64_t unit = scale / 10; unit > 0; unit /= 10) {
      *p++ = static_cast<char>('0' + fraction / unit);
      fraction %= unit;
    }
  }
  out.append(buf, p);
}

std::string fixed(double value, int decimals) {
  std::string out;
  appendFixed(out, value, decimals);
  return out;
}

std::string jsonString(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // The cast matters where char is signed: UTF-8 bytes above 0x7F would be negative and be
        // escaped as control characters.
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

Answer jsonAnswer(std::string body) {
  return {200, "application/json; charset=utf-8", std::move(body)};
}

Answer notFound() {
  return {404, "text/html; charset=utf-8",
          "<html>\r\n<head><title>404 Not Found</title></head>\r\n<body>\r\n<center><h1>404 Not "
          "Found</h1></center>\r\n<hr><center>nginx</center>\r\n</body>\r\n</html>\r\n"};
}

}  // namespace korvane::sim
