#pragma once

#include "answer.h"
#include "depth.h"

namespace korvane::sim {

// Eastmoney: K-line history, quote snapshot, suggestion search, news list and security list.
Answer eastmoneyKlines(const Market& market, const Query& query);
Answer eastmoneyQuote(const Market& market, const Query& query);
Answer eastmoneySearch(const Universe& universe, const Query& query);
Answer eastmoneyNews(const Market& market, const Query& query);
// The security list (/api/qt/clist/get): the boards of `fs`, pages of `pz` rows (at most 100).
Answer eastmoneyList(const Universe& universe, const Query& query);

// The 分时 line (/api/qt/stock/trends2/get, `ndays` 1–5) and the latest prints
// (/api/qt/stock/details/get, `pos`=-N), of the same price path as the K-lines.
Answer eastmoneyTrends(const Market& market, const Query& query);
Answer eastmoneyDetails(const Market& market, const Query& query);
// The five-level book fields of the quote snapshot (f11–f40, f49 外盘, f161 内盘), prices
// scaled like the others; empty levels are "-".
void addBookFields(std::map<int, std::string>& fields, const Security& s, const OrderBook& book);

// "20240105" → day; null for any other shape.
std::optional<Day> parseDateKey(std::string_view text);

}  // namespace korvane::sim
