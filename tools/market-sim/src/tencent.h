#pragma once

#include "answer.h"

namespace korvane::sim {

// Tencent: daily/weekly/monthly K-lines with the quote list, minute K-lines, news search.
Answer tencentDailyKlines(const Market& market, const Query& query);
Answer tencentMinuteKlines(const Market& market, const Query& query);
Answer tencentNews(const Market& market, const Query& query);

}  // namespace korvane::sim
