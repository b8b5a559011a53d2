#pragma once

#include "answer.h"
#include "depth.h"

namespace korvane::sim {

// Tencent: daily/weekly/monthly K-lines with the quote list, minute K-lines, news search.
Answer tencentDailyKlines(const Market& market, const Query& query);
Answer tencentMinuteKlines(const Market& market, const Query& query);
Answer tencentNews(const Market& market, const Query& query);

// The quote list of the K-line answers and the quote line: price, previous close, the
// five-level book ([9]…[28], zeros when empty), 外盘/内盘, the latest prints ([29]) …
std::vector<std::string> tencentQuoteValues(const Market& market, const Security& s,
                                            const MarketView& view);

// The 分时 line: today's (minute/query, cumulative rows) or five sessions (day/query,
// newest first); before the open the last session, under its own date.
Answer tencentMinuteQuery(const Market& market, const Query& query);
Answer tencentFiveDayQuery(const Market& market, const Query& query);
// qt.gtimg.cn/q=sh600519,sz000001: GBK text lines v_sh600519="1~name~…";
Answer tencentQuoteLine(const Market& market, const Query& query);
// stock.gtimg.cn detail pages:
// v_detail_data_sh600519=[page,"seq/time/price/change/lots/amount/B|S|M|…"]
Answer tencentTradeDetail(const Market& market, const Query& query);

}  // namespace korvane::sim
