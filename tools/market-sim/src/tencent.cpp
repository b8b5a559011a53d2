/*
 * Answers K-line and news requests, and builds the positional quote list that the quote line
 * shares. Both K-line handlers split the comma-separated "param", look up the security and take
 * one MarketView, which feeds the bars as well as the quote, so both describe the same moment.
 * Bars become JSON text by direct appending, and rowsAndQuote wraps them with the quote list; news
 * goes through a JSON library instead. Bad parameters and unknown codes are answered before any
 * history is requested.
 */
#include "tencent.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "news.h"

namespace korvane::sim {

namespace {

// Upper bound on the rows one request can ask for, applied in rowCount.
constexpr int kMaxRows = 2000;

// Empty fields are kept, because callers address the parts by position: "a,,b" gives three parts
// and an empty text gives one empty part. For the last part npos - start is still a huge count,
// which substr cuts to the end of the text.
std::vector<std::string> splitParam(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return parts;
}

// Lets a request leave out trailing fields: a missing one reads like an empty one.
std::string field(const std::vector<std::string>& parts, size_t index) {
  return index < parts.size() ? parts[index] : "";
}

// Null means "no bound" to the caller, not an error. atoi gives 0 for a part that doesn't start
// with a number, and the range checks below then reject it.
std::optional<Day> parseDashedDate(const std::string& text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const CivilDate date{std::atoi(text.substr(0, 4).c_str()), std::atoi(text.substr(5, 2).c_str()),
                       std::atoi(text.substr(8, 2).c_str())};
  if (date.year < 1900 || date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31)
    return std::nullopt;
  return dayFromCivil(date);
}

Answer paramError() { return jsonAnswer(R"({"code":-1,"msg":"param error","data":[]})"); }

// What the service sends for a code it does not know: the member with an empty quote list.
Answer unknownCode(const std::string& code) {
  const std::string c = jsonString(code);
  return jsonAnswer("{\"code\":0,\"msg\":\"\",\"data\":{" + c + ":{\"qt\":{" + c +
                    ":[]},\"prec\":\"0.00\",\"version\":\"16\"}}}");
}

std::string text(const std::string& value) { return jsonString(value); }

// "14:59:57/12.35/8/B/9880/123": the latest prints, newest first.
std::string recentTicks(const Security& s, const std::vector<Tick>& ticks) {
  std::string out;
  const size_t shown = std::min<size_t>(ticks.size(), 6);
  for (size_t n = 0; n < shown; ++n) {
    // Ticks are stored oldest first, so this walks back from the end; the same index closes the
    // entry as its sequence number. With 124 ticks the first entry shown is number 123.
    const size_t i = ticks.size() - 1 - n;
    const Tick& t = ticks[i];
    const std::string time = formatClock(t.secondOfDay);
    if (!out.empty()) out += '|';
    out += time + '/' + fixed(t.price, s.decimals) + '/' + std::to_string(t.lots) + '/' + t.side +
           '/' + fixed(t.price * static_cast<double>(t.lots) * 100, 0) + '/' + std::to_string(i);
  }
  return out;
}

}  // namespace

// Clients read these values by index, so a value must keep its slot and the list its length of 53.
// Slots left unassigned, such as 40, stay empty strings. Without a quote the prices, volume and
// amount become zeros, so the list keeps its shape even for a security that has no bar yet.
std::vector<std::string> tencentQuoteValues(const Market& market, const Security& s,
                                            const MarketView& view) {
  const auto q = latestQuote(view);
  const int d = s.decimals;
  const bool index = s.kind == Kind::Index;
  std::vector<std::string> v(53, "");
  v[0] = s.market == 1 ? "1" : "51";
  v[1] = s.name;
  v[2] = s.code;
  const double price = q ? q->price : 0;
  const double previous = q ? q->previousClose : 0;
  const double high = q ? q->high : 0, low = q ? q->low : 0;
  const int64_t volume = q ? q->volume : 0;
  const double amount = q ? q->amount : 0;
  v[3] = fixed(price, d);
  v[4] = fixed(previous, d);
  v[5] = fixed(q ? q->open : 0, d);
  v[6] = std::to_string(volume);
  // The book: an empty level (an index, beyond a price limit) is zeros here.
  const OrderBook book = orderBookAt(s, view, market.nowMs);
  v[7] = std::to_string(book.outer);
  v[8] = std::to_string(book.inner);
  // Both sums cover the five shown levels only; their difference goes to slot 50.
  int64_t bidLots = 0, askLots = 0;
  for (size_t level = 0; level < 5; ++level) {
    // Price and lots alternate: bids fill slots 9 to 18 and asks 19 to 28. Level 2, the third
    // best, has its bid in 13 and 14 and its ask in 23 and 24.
    const size_t bid = 9 + level * 2, ask = 19 + level * 2;
    const auto& b = book.bids[level];
    const auto& a = book.asks[level];
    v[bid] = fixed(b ? b->price : 0, d);
    v[bid + 1] = std::to_string(b ? b->lots : 0);
    v[ask] = fixed(a ? a->price : 0, d);
    v[ask + 1] = std::to_string(a ? a->lots : 0);
    bidLots += b ? b->lots : 0;
    askLots += a ? a->lots : 0;
  }
  v[29] = recentTicks(s, book.ticks);
  const int second = chinaSecondOfDay(market.nowMs);
  // The time stops at 15:00:00 once the session is over. Whenever the quote belongs to an earlier
  // day the stamp is that day's close, not the current clock.
  const int stamp = q && q->trading ? std::min(second, 900 * 60) : 900 * 60;
  char time[32];
  std::snprintf(time, sizeof time, "%s%02d%02d%02d",
                formatDate(q ? q->day : chinaDay(market.nowMs), '\0').c_str(), stamp / 3600,
                stamp / 60 % 60, stamp % 60);
  v[30] = time;
  v[31] = fixed(price - previous, d);
  // A previous close of 0 would divide by zero here and in slot 43, hence the fixed text.
  v[32] = previous > 0 ? fixed((price - previous) / previous * 100, 2) : "0.00";
  v[33] = fixed(high, d);
  v[34] = fixed(low, d);
  v[35] = fixed(price, d) + "/" + std::to_string(volume) + "/" + fixed(amount, 0);
  v[36] = std::to_string(volume);
  // Amount in units of ten thousand, while slot 35 carries it in full.
  v[37] = fixed(amount / 10000, 2);
  // Share of the float traded, in percent; the first 100 turns lots into shares. 50,000 lots
  // against a float of 1,000,000,000 shares give 0.50.
  v[38] = fixed(static_cast<double>(volume) * 100 / s.floatShares * 100, 2);
  v[39] = index ? "" : "12.86";
  v[41] = fixed(high, d);
  v[42] = fixed(low, d);
  v[43] = previous > 0 ? fixed((high - low) / previous * 100, 2) : "0.00";
  v[44] = fixed(s.floatShares * price / 1e8, 2);
  v[45] = fixed(s.floatShares * 1.25 * price / 1e8, 2);
  // Slot 44 values the float in units of 1e8; this one uses 1.25 times as many shares, a fixed
  // ratio for every security.
  v[46] = index ? "" : "1.42";
  v[47] = s.limitPct > 0 ? fixed(previous * (1 + s.limitPct), d) : "";
  // limitPct is a fraction: 0.1 on a previous close of 10.00 gives 11.00 here and 9.00 in the next
  // slot. A security with no limit gets empty texts instead of prices.
  v[48] = s.limitPct > 0 ? fixed(previous * (1 - s.limitPct), d) : "";
  v[49] = "1.02";
  v[50] = std::to_string(bidLots - askLots);
  v[51] = fixed(volume > 0 ? amount / static_cast<double>(volume) / 100 : price, d);
  // Average price per share: an amount of 1,235,000 over 1,000 lots gives 12.35. Without volume
  // the current price stands in, which also avoids dividing by zero.
  v[52] = index ? "" : "11.93";
  return v;
}

namespace {

// The quote list "qt": price texts carry the security's decimals.
std::string quoteList(const Market& market, const Security& s, const MarketView& view) {
  std::string out = "[";
  for (const std::string& value : tencentQuoteValues(market, s, view)) {
    // The opening bracket already counts as one character, so a longer text means a value precedes
    // this one.
    if (out.size() > 1) out += ',';
    out += text(value);
  }
  return out + "]";
}

std::string marketLine(const Market& market) {
  return "[" + text(formatChinaDateTime(market.nowMs) + "|SH_open_交易日|SZ_open_交易日") + "]";
}

std::string dividendObject(const Bar& b) {
  const CivilDate date = civilFromDay(b.day);
  // The dividend is kept per share but announced per ten shares: 0.95 becomes "9.5". The record
  // date "djr" is the trading day before the ex-dividend day "cqr".
  const std::string perTen = fixed(b.cashDividend * 10, 1);
  return "{\"nd\":\"" + std::to_string(date.year) + "\",\"fh_sh\":\"" + perTen + "\",\"djr\":\"" +
         formatDate(previousTradingDay(b.day), '-') + "\",\"cqr\":\"" + formatDate(b.day, '-') +
         "\",\"FHcontent\":\"10派" + perTen + "元\"}";
}

// `rows` is the rows member's content, the rows joined by commas.
std::string rowsAndQuote(const Market& market, const Security& s, const MarketView& view,
                         const std::string& member, const std::string& rows) {
  const std::string code = tencentCode(s);
  const auto q = latestQuote(view);
  std::string body =
      "{\"code\":0,\"msg\":\"\",\"data\":{" + text(code) + ":{" + text(member) + ":[";
  // Inserted without escaping, so the caller has to pass finished JSON arrays; an empty text
  // leaves a valid empty list.
  body += rows;
  body += "],\"qt\":{" + text(code) + ":" + quoteList(market, s, view) +
          ",\"market\":" + marketLine(market) +
          "},\"prec\":" + text(fixed(q ? q->previousClose : 0, s.decimals)) +
          ",\"version\":\"16\"}}}";
  return body;
}

// ,"9.48" — a price text as the rows carry it.
void appendPriceText(std::string& out, double value, int decimals) {
  out += ",\"";
  appendFixed(out, value, decimals);
  out += '"';
}

// The close comes second, before high and low, unlike the field order in Bar. Volume is written
// with two decimals like a price.
void appendPrices(std::string& out, const Bar& b, int decimals) {
  appendPriceText(out, b.open, decimals);
  appendPriceText(out, b.close, decimals);
  appendPriceText(out, b.high, decimals);
  appendPriceText(out, b.low, decimals);
  appendPriceText(out, static_cast<double>(b.volume), 2);
}

// Never returns 0, which buildSeries would take as "all bars". Empty, non-numeric and negative
// counts become 320, and 5000 is cut to 2000.
int rowCount(const std::string& value) {
  const int n = std::atoi(value.c_str());
  return n <= 0 ? 320 : std::min(n, kMaxRows);
}

}  // namespace

// The fields of "param" are code, period, begin date, end date, count and adjustment, as in
// "sh600519,day,,,320,qfq". Only the first two are required; the others fall back to an open
// range, 320 rows and raw prices.
Answer tencentDailyKlines(const Market& market, const Query& query) {
  const std::vector<std::string> p = splitParam(queryValue(query, "param"));
  const std::string code = field(p, 0);
  const std::string period = field(p, 1);
  if (code.empty()) return paramError();
  const int klt = period == "day" ? 101 : period == "week" ? 102 : period == "month" ? 103 : 0;
  if (klt == 0) return paramError();
  const Security* s = findByTencentCode(market.universe, code);
  if (!s) return unknownCode(code);
  const std::string fq = field(p, 5);
  SeriesRequest request;
  request.klt = klt;
  request.adjust = fq == "qfq" ? Adjust::Forward : fq == "hfq" ? Adjust::Backward : Adjust::None;
  request.beginDay = parseDashedDate(field(p, 2)).value_or(INT32_MIN);
  request.endDay = parseDashedDate(field(p, 3)).value_or(INT32_MAX);
  request.limit = rowCount(field(p, 4));
  const MarketView view = viewAt(market.cache, *s, market.nowMs);
  const Series series = buildSeries(*s, view, request);
  // Indices are never adjusted, so their rows keep the plain period name.
  const bool adjusted = request.adjust != Adjust::None && s->kind != Kind::Index;
  // The member name tells the client which prices it got: "qfq" and "day" give "qfqday". An
  // unrecognised adjustment counts as none and leaves the plain period.
  const std::string member = adjusted ? fq + period : period;
  std::string rows;
  rows.reserve(series.bars.size() * 64);
  for (const Bar& b : series.bars) {
    if (!rows.empty()) rows += ',';
    rows += "[\"" + formatDate(b.day, '-') + '"';
    appendPrices(rows, b, s->decimals);
    // The dividend is an extra last element, so rows differ in length and only ex-dividend days
    // have it.
    if (b.cashDividend > 0) rows += "," + dividendObject(b);
    rows += ']';
  }
  return jsonAnswer(rowsAndQuote(market, *s, view, member, rows));
}

// Here the count is the fourth field and the third is not read, as in "sh600519,m5,,320". Prices
// are raw, and the series has no date bounds.
Answer tencentMinuteKlines(const Market& market, const Query& query) {
  const std::vector<std::string> p = splitParam(queryValue(query, "param"));
  const std::string code = field(p, 0);
  const std::string period = field(p, 1);
  const int klt = period == "m1"    ? 1
                  : period == "m5"  ? 5
                  : period == "m15" ? 15
                  : period == "m30" ? 30
                  : period == "m60" ? 60
                                    : 0;
  if (code.empty() || klt == 0) return paramError();
  const Security* s = findByTencentCode(market.universe, code);
  if (!s) return unknownCode(code);
  SeriesRequest request;
  request.klt = klt;
  request.adjust = Adjust::None;
  request.limit = rowCount(field(p, 3));
  const MarketView view = viewAt(market.cache, *s, market.nowMs);
  const Series series = buildSeries(*s, view, request);
  std::string rows;
  rows.reserve(series.bars.size() * 80);
  for (const Bar& b : series.bars) {
    if (!rows.empty()) rows += ',';
    // Dropping the character at index 2 removes the colon, so a bar ending at 10:35 is stamped
    // with its date and "1035".
    rows += "[\"" + formatDate(b.day, '\0') + formatMinute(b.endMinute).erase(2, 1) + '"';
    appendPrices(rows, b, s->decimals);
    // The empty object holds the place before the turnover percentage, which therefore stays at
    // index 7 of the row.
    rows += ",{}";
    appendPriceText(rows, static_cast<double>(b.volume) * 100 / s->floatShares * 100, 2);
    rows += ']';
  }
  return jsonAnswer(rowsAndQuote(market, *s, view, period, rows));
}

Answer tencentNews(const Market& market, const Query& query) {
  const std::string symbol = queryValue(query, "symbol");
  const int count = std::clamp(queryInt(query, "n", 20), 1, 100);
  nlohmann::json items = nlohmann::json::array();
  const std::string prefix = symbol.substr(0, 2);
  // Only two letters plus six characters are accepted, and "sh600519" is looked up as "1.600519".
  // The length test also guards substr(2), which would throw on a text shorter than two
  // characters.
  const std::optional<Security> subject =
      symbol.size() == 8 && (prefix == "sh" || prefix == "sz")
          ? newsSubject(market.universe, (prefix == "sh" ? "1." : "0.") + symbol.substr(2))
          : std::nullopt;
  // Points into the optional above, so `subject` has to live as long as `s` is used.
  const Security* s = subject ? &*subject : nullptr;
  if (s) {
    for (const Headline& h : headlines(*s, market.nowMs, count)) {
      items.push_back({{"time", formatChinaDateTime(h.timeMs)},
                       {"id", "nesSN" + h.id},
                       {"type", "2"},
                       {"symbol", symbol},
                       {"title", h.title},
                       {"url", "http://stock.qq.com/a/" + h.id + ".htm"},
                       {"src", "腾讯证券"},
                       {"typeStr", ""}});
    }
  }
  // The totals are fixed figures for a known subject and don't follow the number of items; an
  // unknown symbol gets zeros and an empty list, still with code 0.
  const nlohmann::json answer = {
      {"code", 0},
      {"msg", ""},
      {"data", {{"total_num", s ? 9999 : 0}, {"total_page", s ? 2000 : 0}, {"data", items}}}};
  return jsonAnswer(answer.dump());
}

}  // namespace korvane::sim
