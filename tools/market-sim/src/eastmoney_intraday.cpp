/*
 * Builds the intraday replies, minute lines and latest prints, and fills the book part of a quote.
 * The two reply functions take the same path: look up the security by `secid`, take a view of the
 * market at `nowMs`, turn points or ticks into comma-separated strings inside a JSON array, and
 * pass the text through the callback wrapper. An unknown security gets the no-data reply in the
 * same wrapper. The book function returns no answer of its own; it writes into a field map its
 * caller owns. Nothing is kept between calls.
 */
#include <algorithm>
#include <cmath>

#include "depth.h"
#include "eastmoney.h"

namespace korvane::sim {

namespace {

constexpr const char* kNoData =
    R"({"rc":102,"rt":10,"svr":181669437,"lt":1,"full":0,"dlmkts":"","data":null})";

// With cb=f the body {} becomes f({}); and without a callback it stays plain JSON. The no-data
// reply passes through here too, so a client that loads the reply as a script still gets its call.
Answer withCallback(const Query& query, std::string body) {
  const std::string callback = queryValue(query, "cb");
  if (!callback.empty()) body = callback + "(" + body + ");";
  return jsonAnswer(std::move(body));
}

// One row in fixed column order: date and minute, open, close, high, low, volume, amount, average.
// Clients read the columns by position, so a value that does not apply is written as 0 rather than
// left out.
std::string trendsLine(const Security& s, const Session& session, const IntradayPoint& p,
                       bool latest) {
  std::string line = formatDate(session.day.day, '-') + ' ' + formatMinute(p.minuteOfDay) + ',';
  // Only the latest day of a several-day answer carries its minute open.
  appendFixed(line, latest ? p.open : 0, s.decimals);
  // Close comes before high and low here, not in the usual open-high-low-close order.
  for (const double price : {p.close, p.high, p.low}) {
    line += ',';
    appendFixed(line, price, s.decimals);
  }
  line += ',' + std::to_string(p.volume) + ',';
  appendFixed(line, p.amount, 2);
  line += ',';
  // The average keeps three decimals whatever the security's own precision is.
  appendFixed(line, p.average, 3);
  return line;
}

// beticks and tradePeriods of a session day, as the service lists them.
std::string periodsOf(Day day) {
  const std::string d = formatDate(day, '\0');
  const auto at = [&](const char* hhmm) { return d + hhmm; };
  return R"({"pre":{"b":)" + at("0915") + R"(,"e":)" + at("0930") + R"(},"after":{"b":)" +
         at("1500") + R"(,"e":)" + at("1530") + R"(},"periods":[{"b":)" + at("0930") + R"(,"e":)" +
         at("1130") + R"(},{"b":)" + at("1300") + R"(,"e":)" + at("1500") + "}]}";
}

}  // namespace

Answer eastmoneyTrends(const Market& market, const Query& query) {
  const Security* s = findSecurity(market.universe, queryValue(query, "secid"));
  if (!s) return withCallback(query, kNoData);
  // Out-of-range values are pulled to the nearest limit instead of refused: 0 gives 1 day, 9 gives
  // 5.
  const int days = std::clamp(queryInt(query, "ndays", 1), 1, 5);
  const MarketView view = viewAt(market.cache, *s, market.nowMs);
  const std::vector<Session> sessions = recentSessions(*s, view, days);
  if (sessions.empty()) return withCallback(query, kNoData);
  const Session& latest = sessions.back();
  const bool withHistory = queryValue(query, "fields1").find("f17") != std::string::npos;
  std::string trends, history;
  for (const Session& session : sessions) {
    // Compares addresses, so both references must point into the same vector; iterating by value
    // would make this false for every session.
    const bool isLatest = &session == &latest;
    for (const IntradayPoint& p : sessionPoints(*s, session)) {
      if (!trends.empty()) trends += ',';
      trends += jsonString(trendsLine(*s, session, p, isLatest || days == 1));
    }
    if (!history.empty()) history += ',';
    history += R"({"date":)" + formatDate(session.day.day, '\0') + R"(,"prePrice":)" +
               fixed(session.previousClose, s->decimals) + "}";
  }
  // The header describes the latest session only, even in a several-day answer; the previous
  // closes of the other days appear only in `hisPrePrices`, when `fields1` asks for f17.
  std::string data =
      "{\"code\":" + jsonString(s->code) + ",\"market\":" + std::to_string(s->market) +
      ",\"type\":" + (s->kind == Kind::Index ? "\"5\"" : "\"2\"") +
      ",\"status\":0,\"name\":" + jsonString(s->name) +
      ",\"decimal\":" + std::to_string(s->decimals) +
      ",\"preSettlement\":0.0,\"preClose\":" + fixed(latest.previousClose, s->decimals) +
      R"(,"beticks":"33300|34200|54000|34200|41400|46800|54000","trendsTotal":241,"time":)" +
      std::to_string(market.nowMs / 1000) +
      ",\"kind\":1,\"prePrice\":" + fixed(latest.previousClose, s->decimals) +
      ",\"tradePeriods\":" + periodsOf(latest.day.day);
  if (withHistory) data += ",\"hisPrePrices\":[" + history + "]";
  data += ",\"trends\":[" + trends + "]}";
  return withCallback(
      query, R"({"rc":0,"rt":10,"svr":181669437,"lt":1,"full":0,"dlmkts":"","data":)" + data + "}");
}

Answer eastmoneyDetails(const Market& market, const Query& query) {
  const Security* s = findSecurity(market.universe, queryValue(query, "secid"));
  if (!s) return withCallback(query, kNoData);
  const MarketView view = viewAt(market.cache, *s, market.nowMs);
  const OrderBook book = orderBookAt(*s, view, market.nowMs);
  // The list is emptied before the new session (about 08:55) until its first prints.
  const int second = chinaSecondOfDay(market.nowMs);
  // Holds on a trading day from 08:55:00 up to but not including 09:30:00, and only while the view
  // has no session for today. As soon as there is one, its ticks are listed even before 09:30.
  const bool emptied = isTradingDay(chinaDay(market.nowMs)) && !view.today &&
                       second >= 8 * 3600 + 55 * 60 && second < 9 * 3600 + 30 * 60;
  // `pos` counts back from the end, so -20 asks for the last 20 prints. A positive value turns
  // negative here and is clamped to 0, which gives an empty list.
  const int wanted = std::clamp(-queryInt(query, "pos", -20), 0, 5000);
  const std::vector<Tick>& ticks = book.ticks;
  // The inner minimum keeps the unsigned subtraction from wrapping: with 3 ticks and 20 wanted,
  // the start is 3 - 3 = 0. Starting at the size skips the loop altogether.
  const size_t from =
      emptied ? ticks.size() : ticks.size() - std::min(ticks.size(), size_t(wanted));
  std::string details;
  for (size_t i = from; i < ticks.size(); ++i) {
    const Tick& t = ticks[i];
    const std::string time = formatClock(t.secondOfDay);
    std::string line = time + ',';
    appendFixed(line, t.price, s->decimals);
    // The column after the lots is derived from them and lies between 1 and 7, so a print shows
    // the same number on each request: 10 lots give 1 + 3 = 4.
    line += ',' + std::to_string(t.lots) + ',' + std::to_string(1 + t.lots % 7) + ',';
    line += t.side == 'B' ? '2' : t.side == 'S' ? '1' : '4';
    if (!details.empty()) details += ',';
    details += jsonString(line);
  }
  const std::vector<Session> sessions = recentSessions(*s, view, 1);
  const double previous = sessions.empty() ? 0 : sessions.back().previousClose;
  const std::string data =
      "{\"code\":" + jsonString(s->code) + ",\"market\":" + std::to_string(s->market) +
      ",\"decimal\":" + std::to_string(s->decimals) +
      ",\"prePrice\":" + fixed(previous, s->decimals) + ",\"details\":[" + details + "]}";
  return withCallback(
      query, R"({"rc":0,"rt":12,"svr":181669437,"lt":1,"full":0,"dlmkts":"","data":)" + data + "}");
}

void addBookFields(std::map<int, std::string>& fields, const Security& s, const OrderBook& book) {
  const double scale = std::pow(10.0, s.decimals);
  const auto level = [&](int priceField, const std::optional<BookLevel>& l) {
    // Values are stored as ready JSON tokens, which is why the dash carries its own quotes.
    // Rounding is needed since a price such as 12.34 times 100 may land just below 1234, and
    // truncation would lose a unit.
    fields[priceField] = l ? std::to_string(std::llround(l->price * scale)) : "\"-\"";
    fields[priceField + 1] = l ? std::to_string(l->lots) : "\"-\"";
  };
  // Field numbers run downwards as the level index grows: bids[0] goes to 19 and 20, bids[4] to 11
  // and 12, asks[0] to 39 and 40. Each price field is followed by its lots field.
  constexpr int kBids[] = {19, 17, 15, 13, 11};
  constexpr int kAsks[] = {39, 37, 35, 33, 31};
  for (size_t i = 0; i < 5; ++i) {
    level(kBids[i], book.bids[i]);
    level(kAsks[i], book.asks[i]);
  }
  fields[49] = book.present ? std::to_string(book.outer) : "\"-\"";
  fields[161] = book.present ? std::to_string(book.inner) : "\"-\"";
}

}  // namespace korvane::sim
