#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "series.h"
#include "universe.h"

namespace korvane::sim {

// What a service sends back: status, content type and body text.
struct Answer {
  int status = 200;
  std::string contentType = "application/json; charset=utf-8";
  std::string body;
};

// Query parameters, first value of each name, already percent-decoded.
using Query = std::map<std::string, std::string, std::less<>>;

// The market at one moment, as every answer sees it.
struct Market {
  const Universe& universe;
  HistoryCache& cache;
  int64_t nowMs = 0;
};

std::string queryValue(const Query& query, std::string_view name, std::string_view fallback = "");
int queryInt(const Query& query, std::string_view name, int fallback);

std::string fixed(double value, int decimals);
void appendFixed(std::string& out, double value, int decimals);
std::string jsonString(std::string_view text);  // quoted and escaped

Answer jsonAnswer(std::string body);
Answer notFound();

}  // namespace korvane::sim
