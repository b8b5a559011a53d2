/*
 * Serves the intraday line for one or five sessions, the text quote line and the pages of trade
 * details. The two line handlers resolve the code, take a MarketView and turn its recent sessions
 * into rows of running totals through minuteRows. The quote line and the details are script
 * assignments rather than JSON, and the quote line alone passes through toGbk. Quotes come from
 * tencentQuoteValues, so they match those in the K-line answers for the same view.
 */
#include <iconv.h>

#include <algorithm>
#include <cstring>

#include "tencent.h"

namespace korvane::sim {

namespace {

Answer paramError() { return jsonAnswer(R"({"code":-1,"msg":"param error","data":[]})"); }

// "_var=NAME" turns the answer into a script assignment.
Answer maybeAssigned(const Query& query, std::string body) {
  const std::string name = queryValue(query, "_var");
  // With _var=x the body {...} is sent as x={...}; without it, as plain JSON.
  return jsonAnswer(name.empty() ? std::move(body) : name + "=" + body);
}

std::string hhmm(int minuteOfDay) {
  std::string text = formatMinute(minuteOfDay);
  return text.erase(2, 1);
}

// Each row is one JSON string with blanks between its values, not an array.
void appendRow(std::string& rows, int minuteOfDay, double price, int decimals, int64_t lots,
               double amount) {
  if (!rows.empty()) rows += ',';
  std::string row = hhmm(minuteOfDay) + ' ';
  appendFixed(row, price, decimals);
  row += ' ' + std::to_string(lots) + ' ';
  appendFixed(row, amount, 2);
  rows += jsonString(row);
}

// Rows "HHMM price cumulativeLots cumulativeAmount". A 13:00 print repeats 11:30; a
// complete day goes on to 15:30 with the fixed-price trading at the close.
std::string minuteRows(const Security& s, const Session& session) {
  std::string rows;
  int64_t lots = 0;
  double amount = 0, price = 0;
  for (const IntradayPoint& p : sessionPoints(s, session)) {
    // This has to run before the 13:01 point is added: `price`, `lots` and `amount` still hold the
    // state at the end of the morning.
    if (p.minuteOfDay == 13 * 60 + 1) appendRow(rows, 13 * 60, price, s.decimals, lots, amount);
    lots += p.volume;
    amount += p.amount;
    price = p.close;
    appendRow(rows, p.minuteOfDay, price, s.decimals, lots, amount);
  }
  // Six rows follow, 15:05 to 15:30, each adding 3 lots, or 300 shares, at the last price. The
  // final row therefore lies 18 lots above the close. A running session and an index end with
  // their last point.
  if (session.complete && s.kind != Kind::Index) {
    for (int minute = 15 * 60 + 5; minute <= 15 * 60 + 30; minute += 5) {
      lots += 3;
      amount += price * 300;
      appendRow(rows, minute, price, s.decimals, lots, amount);
    }
  }
  return rows;
}

// Null has two meanings, so the code is handed back too: callers report a parameter error if it is
// empty and an unknown code otherwise.
const Security* securityOfCode(const Market& market, const Query& query, std::string& code) {
  code = queryValue(query, "code");
  return code.empty() ? nullptr : findByTencentCode(market.universe, code);
}

std::string unknownCodeBody(const std::string& code) {
  const std::string c = jsonString(code);
  return "{\"code\":0,\"msg\":\"\",\"data\":{" + c + ":{\"qt\":{" + c + ":[]}}}}";
}

std::string quoteArray(const Market& market, const Security& s, const MarketView& view) {
  std::string out = "[";
  for (const std::string& value : tencentQuoteValues(market, s, view)) {
    if (out.size() > 1) out += ',';
    out += jsonString(value);
  }
  return out + "]";
}

std::string toGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK//TRANSLIT", "UTF-8");
  // iconv_open's documented failure value is (iconv_t)-1.
  if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;  // NOLINT(performance-no-int-to-ptr)
  std::string in = utf8;
  // GBK takes at most two bytes per character, so twice the UTF-8 length leaves room to spare.
  std::string out(utf8.size() * 2 + 16, '\0');
  char* inPtr = in.data();
  size_t inLeft = in.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  // iconv advances the pointers and lowers the counts, which is why `outLeft` gives the unused
  // tail to cut off below. It also wants a non-const input pointer, hence the copy.
  const size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Closed before the result is checked, so the descriptor is released on failure too; the caller
  // then gets the UTF-8 text unchanged.
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return utf8;
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

Answer tencentMinuteQuery(const Market& market, const Query& query) {
  std::string code;
  const Security* s = securityOfCode(market, query, code);
  if (code.empty()) return paramError();
  if (!s) return maybeAssigned(query, unknownCodeBody(code));
  const MarketView view = viewAt(market.cache, *s, market.nowMs);
  const std::vector<Session> sessions = recentSessions(*s, view, 1);
  const std::string c = jsonString(code);
  std::string day = "{\"data\":[";
  // Without any session the row list and the date are both empty, but the quote is still sent.
  if (!sessions.empty()) day += minuteRows(*s, sessions.back());
  day += "],\"date\":\"" +
         (sessions.empty() ? std::string() : formatDate(sessions.back().day.day, '\0')) + "\"}";
  return maybeAssigned(query, "{\"code\":0,\"msg\":\"\",\"data\":{" + c + ":{\"data\":" + day +
                                  ",\"qt\":{" + c + ":" + quoteArray(market, *s, view) + "}}}}");
}

Answer tencentFiveDayQuery(const Market& market, const Query& query) {
  std::string code;
  const Security* s = securityOfCode(market, query, code);
  if (code.empty()) return paramError();
  if (!s) return maybeAssigned(query, unknownCodeBody(code));
  const MarketView view = viewAt(market.cache, *s, market.nowMs);
  const std::vector<Session> sessions = recentSessions(*s, view, 5);
  std::string days;
  // recentSessions delivers the oldest first, so the walk is reversed. Totals start again at zero
  // in each session because minuteRows runs once per day.
  for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {  // newest first
    if (!days.empty()) days += ',';
    days += "{\"date\":\"" + formatDate(it->day.day, '\0') + "\",\"data\":[" + minuteRows(*s, *it) +
            "]}";
  }
  return maybeAssigned(query, "{\"code\":0,\"msg\":\"\",\"data\":{" + jsonString(code) +
                                  ":{\"data\":[" + days + "]}}}");
}

Answer tencentQuoteLine(const Market& market, const Query& query) {
  std::string text;
  const std::string codes = queryValue(query, "q");
  size_t start = 0;
  while (start <= codes.size()) {
    // At the last code find returns npos, which min turns into the text's length; `start` then
    // passes the end and the loop stops. For "sh600519,sz000001" the commas are at 8 and 17, and
    // `start` goes 0, 9, 18.
    const size_t comma = std::min(codes.find(',', start), codes.size());
    const std::string code = codes.substr(start, comma - start);
    start = comma + 1;
    if (code.empty()) continue;
    const Security* s = findByTencentCode(market.universe, code);
    if (!s) {
      // An unknown code gets this line in its own place and doesn't stop the codes after it.
      text += "v_pv_none_match=\"1\";\n";
      continue;
    }
    std::string line;
    for (const std::string& value :
         tencentQuoteValues(market, *s, viewAt(market.cache, *s, market.nowMs))) {
      if (!line.empty()) line += '~';
      line += value;
    }
    // The list ends with an extra "~", so splitting on it yields one empty field after the last
    // value.
    text.append("v_").append(code).append("=\"").append(line).append("~\";\n");
  }
  return {200, "text/html; charset=GBK", toGbk(text)};
}

// Pages count from 0 and hold 70 prints, oldest first: page 2 starts at print 140. Negative page
// numbers are read as 0.
Answer tencentTradeDetail(const Market& market, const Query& query) {
  constexpr size_t kPage = 70;
  const std::string code = queryValue(query, "c");
  const Security* s = findByTencentCode(market.universe, code);
  const int page = std::max(0, queryInt(query, "p", 0));
  if (!s) return {200, "text/html; charset=GBK", ""};
  const OrderBook book = orderBookAt(*s, viewAt(market.cache, *s, market.nowMs), market.nowMs);
  const size_t from = static_cast<size_t>(page) * kPage;
  // A page past the end has an empty body, which tells a paging client to stop. Page 0 of a day
  // without prints still gets the assignment, with no entries.
  if (from >= book.ticks.size() && page > 0) return {200, "text/html; charset=GBK", ""};
  std::string entries;
  for (size_t i = from; i < book.ticks.size() && i < from + kPage; ++i) {
    const Tick& t = book.ticks[i];
    // Compares with the print before it even across a page border: print 70, the first on page 1,
    // is measured against print 69. Only the day's first print has a change of 0 by rule.
    const double change = i == 0 ? 0 : t.price - book.ticks[i - 1].price;
    if (!entries.empty()) entries += '|';
    entries += std::to_string(i) + '/' + formatClock(t.secondOfDay) + '/' +
               fixed(t.price, s->decimals) + '/' + fixed(change, s->decimals) + '/' +
               std::to_string(t.lots) + '/' +
               fixed(t.price * static_cast<double>(t.lots) * 100, 0) + '/' + t.side;
  }
  return {200, "text/html; charset=GBK",
          "v_detail_data_" + code + "=[" + std::to_string(page) + ",\"" + entries + "\"]"};
}

}  // namespace korvane::sim
