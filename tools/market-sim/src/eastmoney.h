#pragma once

#include "answer.h"

namespace korvane::sim {

// Eastmoney: K-line history, quote snapshot, suggestion search, news list and security list.
Answer eastmoneyKlines(const Market& market, const Query& query);
Answer eastmoneyQuote(const Market& market, const Query& query);
Answer eastmoneySearch(const Universe& universe, const Query& query);
Answer eastmoneyNews(const Market& market, const Query& query);
// The security list (/api/qt/clist/get): the boards of `fs`, pages of `pz` rows (at most 100).
Answer eastmoneyList(const Universe& universe, const Query& query);

// "20240105" → day; null for any other shape.
std::optional<Day> parseDateKey(std::string_view text);

}  // namespace korvane::sim
