#pragma once

#include "answer.h"

namespace korvane::sim {

// Eastmoney: K-line history, quote snapshot, suggestion search and news list.
Answer eastmoneyKlines(const Market& market, const Query& query);
Answer eastmoneyQuote(const Market& market, const Query& query);
Answer eastmoneySearch(const Universe& universe, const Query& query);
Answer eastmoneyNews(const Market& market, const Query& query);

// "20240105" → day; null for any other shape.
std::optional<Day> parseDateKey(std::string_view text);

}  // namespace korvane::sim
