/*
 * Answers Eastmoney-style requests for klines, quotes, search, news and security lists with JSON
 * built from the simulated market. Each public function reads its parameters from the query, falls
 * back to defaults or clamps them, looks up what is asked for and formats the result. Klines and
 * quotes are assembled as text so that number formats and column order stay under control, while
 * search, news and lists go through nlohmann::json. Quotes collect values by field code first and
 * then pick the requested ones. State comes in through the market or universe argument, and
 * nothing is kept between requests.
 */
#include "eastmoney.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sstream>

#include "news.h"

namespace korvane::sim {

namespace {

constexpr const char* kEnvelope = R"("rc":0,"rt":17,"svr":183641822,"lt":1,"full":0,"dlmkts":"")";

// `data` is inserted as it is, so it must already be valid JSON.
std::string withEnvelope(const std::string& data) {
  return std::string("{") + kEnvelope + ",\"data\":" + data + "}";
}

// Empty text gives no parts. An empty piece between two commas is kept, but a trailing comma adds
// nothing.
std::vector<std::string> splitComma(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) parts.push_back(part);
  return parts;
}

// A whole of zero or less gives '-', the same mark used for a missing value, so no infinity or NaN
// gets into the answer.
void appendPercentOf(std::string& out, double part, double whole) {
  if (whole > 0) {
    appendFixed(out, part / whole * 100, 2);
  } else {
    out += '-';
  }
}

// Writes one column of a kline row. Cases that return have written their value; those that break
// lack a previous close and end at the '-' below the switch. The previous close is NaN when
// unknown, which is why it is tested with isnan.
void appendKlineColumn(std::string& out, int field, const Security& s, const Bar& b) {
  const bool hasPrevious = !std::isnan(b.previousClose);
  switch (field) {
    case 51:
      out += formatDate(b.day, '-');
      // Only intraday bars carry an end minute; a negative one means the date stands alone.
      if (b.endMinute >= 0) out += ' ' + formatMinute(b.endMinute);
      return;
    case 52:
      return appendFixed(out, b.open, s.decimals);
    case 53:
      return appendFixed(out, b.close, s.decimals);
    case 54:
      return appendFixed(out, b.high, s.decimals);
    case 55:
      return appendFixed(out, b.low, s.decimals);
    case 56:
      out += std::to_string(b.volume);
      return;
    case 57:
      return appendFixed(out, b.amount, 2);
    case 58:
      if (hasPrevious) return appendPercentOf(out, b.high - b.low, b.previousClose);
      break;
    case 59:
      if (hasPrevious) return appendPercentOf(out, b.close - b.previousClose, b.previousClose);
      break;
    case 60:
      if (hasPrevious) return appendFixed(out, b.close - b.previousClose, s.decimals);
      break;
    case 61:
      // Volume is in lots, so it is multiplied by 100 to compare it with floating shares.
      return appendPercentOf(out, static_cast<double>(b.volume) * 100, s.floatShares);
    default:
      return;
  }
  out += '-';
}

// Keeps the order and any repeats of the request, since clients read the columns by position.
// Names other than f51 to f61 are dropped, and if none is left the default seven are used, so a
// row is never empty.
std::vector<int> klineFields(const Query& query) {
  std::vector<int> fields;
  for (const std::string& f :
       splitComma(queryValue(query, "fields2", "f51,f52,f53,f54,f55,f56,f57"))) {
    if (f.size() == 3 && f[0] == 'f') {
      const int n = std::atoi(f.c_str() + 1);
      if (n >= 51 && n <= 61) fields.push_back(n);
    }
  }
  if (fields.empty()) fields = {51, 52, 53, 54, 55, 56, 57};
  return fields;
}

bool isSuspended(const Security& s, int64_t nowMs) { return chinaDay(nowMs) >= s.suspendedFrom; }

}  // namespace

// Accepts exactly eight digits and splits them by division: 20261215 gives 2026, then 12, then 15.
// Checking the digits first means atoi can't meet a sign or overflow. Anything else gives nullopt,
// which callers can replace with a default.
std::optional<Day> parseDateKey(std::string_view text) {
  if (text.size() != 8 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  const int value = std::atoi(std::string(text).c_str());
  const CivilDate date{value / 10000, value / 100 % 100, value % 100};
  if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > 31) return std::nullopt;
  return dayFromCivil(date);
}

// Looks up the security, turns the query into a SeriesRequest and writes the bars buildSeries
// returns as quoted, comma-separated rows. An unknown security or an unsupported period gets rc
// 102 with null data.
Answer eastmoneyKlines(const Market& market, const Query& query) {
  const Security* s = findSecurity(market.universe, queryValue(query, "secid"));
  const int klt = queryInt(query, "klt", 101);
  if (!s || !isSupportedKlt(klt)) {
    return jsonAnswer(
        R"({"rc":102,"rt":17,"svr":183641822,"lt":1,"full":0,"dlmkts":"","data":null})");
  }
  SeriesRequest request;
  request.klt = klt;
  const int fqt = queryInt(query, "fqt", 0);
  // 1 and 2 select forward and backward adjustment; any other value means unadjusted prices.
  request.adjust = fqt == 1 ? Adjust::Forward : fqt == 2 ? Adjust::Backward : Adjust::None;
  // A missing or malformed date leaves that end of the range open.
  request.endDay = parseDateKey(queryValue(query, "end")).value_or(INT32_MAX);
  request.beginDay = parseDateKey(queryValue(query, "beg")).value_or(INT32_MIN);
  request.limit = std::max(0, queryInt(query, "lmt", 0));
  const Series series = buildSeries(*s, viewAt(market.cache, *s, market.nowMs), request);
  const std::vector<int> fields = klineFields(query);

  std::string body = std::string("{") + kEnvelope + ",\"data\":{\"code\":" + jsonString(s->code) +
                     ",\"market\":" + std::to_string(s->market) +
                     ",\"name\":" + jsonString(s->name) +
                     ",\"decimal\":" + std::to_string(s->decimals) +
                     ",\"dktotal\":" + std::to_string(series.total) + ",\"preKPrice\":";
  // The close before the first returned bar. If it is unknown, that bar's open is used, and with
  // no bars at all it is 0, because NaN can't be written as JSON.
  const double preK = series.bars.empty() || std::isnan(series.bars.front().previousClose)
                          ? (series.bars.empty() ? 0 : series.bars.front().open)
                          : series.bars.front().previousClose;
  body += fixed(preK, s->decimals) + ",\"klines\":[";
  // A rough 100 bytes per bar, to avoid repeated reallocation on long series.
  body.reserve(body.size() + series.bars.size() * 100);
  for (size_t i = 0; i < series.bars.size(); ++i) {
    if (i) body += ',';
    body += '"';
    for (size_t f = 0; f < fields.size(); ++f) {
      if (f) body += ',';
      appendKlineColumn(body, fields[f], *s, series.bars[i]);
    }
    body += '"';
  }
  // Closes the klines array, the data object and the outer object, in that order.
  body += "]}}";
  return jsonAnswer(std::move(body));
}

namespace {

// Values of the snapshot's field codes; prices are integers scaled by 10^f59.
std::map<int, std::string> securityFields(const Market& market, const Security& s) {
  // Each value is finished JSON text, so strings are stored with their quotes and eastmoneyQuote
  // can paste them in unchanged.
  std::map<int, std::string> f;
  const double scale = std::pow(10.0, s.decimals);
  // Rounds instead of truncating, since 12.34 * 100 may fall just below 1234 in floating point.
  const auto scaled = [&](double v) { return std::to_string(std::llround(v * scale)); };
  const auto hundredths = [](double v) { return std::to_string(std::llround(v * 100)); };
  f[57] = jsonString(s.code);
  f[58] = jsonString(s.name);
  f[59] = std::to_string(s.decimals);
  const MarketView view = viewAt(market.cache, s, market.nowMs);
  const auto q = latestQuote(view);
  const bool suspended = isSuspended(s, market.nowMs);
  // Comes before the early return, so the book's fields are also set for a suspended security.
  addBookFields(f, s, orderBookAt(s, view, market.nowMs));
  // Without a quote, or while suspended, price fields hold a dash in place of a number. The last
  // known price then serves as the previous close.
  if (!q || suspended) {
    for (const int code : {43, 44, 45, 46, 47, 48, 168, 169, 170, 171}) f[code] = "\"-\"";
    f[60] = q ? scaled(q->price) : "\"-\"";
    f[86] = std::to_string(market.nowMs / 1000);
    return f;
  }
  f[43] = scaled(q->price);
  f[44] = scaled(q->high);
  f[45] = scaled(q->low);
  f[46] = scaled(q->open);
  f[47] = std::to_string(q->volume);
  f[48] = fixed(q->amount, 1);
  f[60] = scaled(q->previousClose);
  // During trading the time is now, but not past 15:00 (minute 900); otherwise it is the close of
  // the quote's day.
  const int64_t lastTrade = q->trading ? std::min(market.nowMs, epochMsOfChina(q->day, 900 * 60))
                                       : epochMsOfChina(q->day, 900 * 60);
  f[86] = std::to_string(lastTrade / 1000);
  // Lots times 100 are shares, the second 100 makes a percentage, and hundredths scales it again.
  // 50,000 lots of a billion floating shares are 0.5%, sent as 50.
  f[168] = hundredths(static_cast<double>(q->volume) * 100 / s.floatShares * 100);
  f[169] = scaled(q->price - q->previousClose);
  f[170] = hundredths((q->price - q->previousClose) / q->previousClose * 100);
  f[171] = hundredths((q->high - q->low) / q->previousClose * 100);
  return f;
}

// Instruments of other markets drift smoothly with time; the day starts at China midnight.
double foreignValue(const ForeignInstrument& f, int64_t minute) {
  // The price depends only on the seed and the minute, so any past minute can be recomputed and no
  // history is needed. The seed shifts the waves, so instruments don't all move together.
  const double phase = static_cast<double>(f.seed % 1000) / 1000 * 6.283185307179586;
  const double m = static_cast<double>(minute);
  // Pseudo-random but repeatable, from -1 to 1 in steps of 0.001.
  const double noise =
      static_cast<double>(mixSeed(f.seed, static_cast<uint64_t>(minute)) % 2001) / 1000 - 1;
  // The waves and noise add up to at most 0.0598 in the exponent, so the value stays within about
  // 6% of the base price.
  return f.basePrice *
         std::exp(0.04 * std::sin(m / 35000 + phase) + 0.015 * std::sin(m / 6400 + 2 * phase) +
                  0.004 * std::sin(m / 97 + 3 * phase) + 0.0008 * noise);
}

// Fills the same field codes as securityFields, but from the formula above and without book
// fields. Amount and turnover are sent as dashes.
std::map<int, std::string> foreignFields(const Market& market, const ForeignInstrument& inst) {
  std::map<int, std::string> f;
  const double scale = std::pow(10.0, inst.decimals);
  const auto scaled = [&](double v) { return std::to_string(std::llround(v * scale)); };
  const auto hundredths = [](double v) { return std::to_string(std::llround(v * 100)); };
  const int64_t nowMinute = market.nowMs / 60000;
  const int64_t dayStart = epochMsOfChina(chinaDay(market.nowMs), 0) / 60000;
  // The minute just before China midnight acts as the previous close.
  const double previous = foreignValue(inst, dayStart - 1);
  const double open = foreignValue(inst, dayStart);
  double high = open, low = open;
  // Samples every fifth minute to save work, so the current minute may be skipped. The price is
  // therefore folded into both extremes afterwards, which keeps it between low and high.
  for (int64_t m = dayStart; m <= nowMinute; m += 5) {
    high = std::max(high, foreignValue(inst, m));
    low = std::min(low, foreignValue(inst, m));
  }
  const double price = foreignValue(inst, nowMinute);
  high = std::max(high, price);
  low = std::min(low, price);
  f[43] = scaled(price);
  f[44] = scaled(high);
  f[45] = scaled(low);
  f[46] = scaled(open);
  // Grows by 1234 each minute and starts again at 100 at China midnight; ten minutes into the day
  // it is 12440.
  f[47] = std::to_string((nowMinute - dayStart) * 1234 + 100);
  f[48] = "\"-\"";
  f[57] = jsonString(inst.code);
  f[58] = jsonString(inst.name);
  f[59] = std::to_string(inst.decimals);
  f[60] = scaled(previous);
  f[86] = std::to_string(market.nowMs / 1000);
  f[168] = "\"-\"";
  f[169] = scaled(price - previous);
  f[170] = hundredths((price - previous) / previous * 100);
  f[171] = hundredths((high - low) / previous * 100);
  return f;
}

}  // namespace

// Tries the simulated securities first and foreign instruments second. An id found in neither
// still gets rc 0, but with null data.
Answer eastmoneyQuote(const Market& market, const Query& query) {
  const std::string secid = queryValue(query, "secid");
  std::map<int, std::string> values;
  if (const Security* s = findSecurity(market.universe, secid)) {
    values = securityFields(market, *s);
  } else if (const ForeignInstrument* f = findForeign(market.universe, secid)) {
    values = foreignFields(market, *f);
  } else {
    return jsonAnswer(R"({"rc":0,"rt":4,"svr":181669437,"lt":1,"full":1,"dlmkts":"","data":null})");
  }
  const std::string fieldList = queryValue(
      query, "fields", "f43,f44,f45,f46,f47,f48,f57,f58,f59,f60,f86,f168,f169,f170,f171");
  std::string data = "{";
  bool first = true;
  for (const std::string& name : splitComma(fieldList)) {
    // Malformed names and codes without a value are left out silently. The rest appear in the
    // order requested, under the name the client used.
    if (name.size() < 2 || name[0] != 'f') continue;
    const auto it = values.find(std::atoi(name.c_str() + 1));
    if (it == values.end()) continue;
    if (!first) data += ',';
    first = false;
    data += jsonString(name) + ":" + it->second;
  }
  data += "}";
  return jsonAnswer(withEnvelope(data));
}

namespace {

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes of Chinese text can be where char is signed.
std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Lower is better; -1 when the entry does not match at all.
int matchRank(const std::string& input, const std::string& code, const std::string& name,
              const std::string& pinyin) {
  // Tests run from best to worst, so the first hit is the rank. For code 600519, input 600519
  // gives 0, 600 gives 1 and 519 gives 3. Only pinyin ignores case; code and name are compared as
  // typed.
  const std::string in = upper(input);
  const std::string py = upper(pinyin);
  if (code == input || name == input || py == in) return 0;
  if (code.starts_with(input)) return 1;
  if (name.starts_with(input) || py.starts_with(in)) return 2;
  if (code.find(input) != std::string::npos) return 3;
  if (name.find(input) != std::string::npos || py.find(in) != std::string::npos) return 4;
  return -1;
}

// Starts from the labels of an ordinary share and replaces them by kind. The 688 prefix is tested
// last, so it affects only securities that are neither index nor fund.
nlohmann::json searchEntry(const Security& s) {
  const bool sh = s.market == 1;
  std::string typeName = sh ? "沪A" : "深A";
  std::string classify = "AStock";
  std::string securityType = sh ? "1" : "2";
  if (s.kind == Kind::Index) {
    typeName = "指数";
    classify = "Index";
    securityType = "5";
  } else if (s.kind == Kind::Etf) {
    typeName = "基金";
    classify = "Fund";
    securityType = "8";
  } else if (s.code.starts_with("688")) {
    typeName = "科创板";
  }
  // InnerCode comes from the seed, so it is the same in every search, and the modulo keeps it to
  // at most 11 digits.
  return {{"Code", s.code},
          {"Name", s.name},
          {"PinYin", s.pinyin},
          {"ID", s.code + (sh ? "1" : "2")},
          {"JYS", sh ? "2" : "6"},
          {"Classify", classify},
          {"MarketType", sh ? "1" : "2"},
          {"SecurityTypeName", typeName},
          {"SecurityType", securityType},
          {"MktNum", std::to_string(s.market)},
          {"TypeUS", securityType},
          {"QuoteID", s.secid},
          {"UnifiedCode", s.code},
          {"InnerCode", std::to_string(mixSeed(s.seed, 1) % 100000000000ULL)}};
}

nlohmann::json searchEntry(const SearchOnlyEntry& e) {
  return {{"Code", e.code},
          {"Name", e.name},
          {"PinYin", e.pinyin},
          {"ID", e.code + e.mktNum},
          {"JYS", ""},
          {"Classify", e.classify},
          {"MarketType", e.marketType},
          {"SecurityTypeName", e.securityTypeName},
          {"SecurityType", ""},
          {"MktNum", e.mktNum},
          {"TypeUS", ""},
          {"QuoteID", e.quoteId},
          {"UnifiedCode", e.code},
          {"InnerCode", ""}};
}

}  // namespace

// Ranks every entry of the universe against the input, sorts by rank and returns the first
// `count`. Empty input is not matched at all, because as a prefix of everything it would select
// every entry.
Answer eastmoneySearch(const Universe& universe, const Query& query) {
  const std::string input = queryValue(query, "input");
  const int count = std::clamp(queryInt(query, "count", 10), 1, 50);
  std::vector<std::pair<int, nlohmann::json>> found;
  if (!input.empty()) {
    for (const Security& s : universe.securities) {
      const int rank = matchRank(input, s.code, s.name, s.pinyin);
      if (rank >= 0) found.emplace_back(rank, searchEntry(s));
    }
    for (const SearchOnlyEntry& e : universe.searchOnly) {
      const int rank = matchRank(input, e.code, e.name, e.pinyin);
      if (rank >= 0) found.emplace_back(rank, searchEntry(e));
    }
  }
  // A stable sort keeps universe order among equal ranks, with tradable securities ahead of
  // search-only entries.
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  nlohmann::json data = nlohmann::json::array();
  for (size_t i = 0; i < found.size() && i < static_cast<size_t>(count); ++i) {
    data.push_back(found[i].second);
  }
  // Rounds up: 23 hits at 10 a page give (23 + 9) / 10 = 3 pages. The clamp above keeps count at 1
  // or more, so the division is defined.
  const size_t pages = (found.size() + static_cast<size_t>(count) - 1) / static_cast<size_t>(count);
  // With no hits Data is null, not an empty array.
  nlohmann::json table = {{"Data", data.empty() ? nlohmann::json(nullptr) : data},
                          {"Status", 0},
                          {"Message", "成功"},
                          {"TotalPage", pages},
                          {"TotalCount", found.size()},
                          {"BusinessType", 1}};
  const std::string body = nlohmann::json{{"QuotationCodeTable", table}}.dump();
  const std::string callback = queryValue(query, "cb");
  // With a callback name the JSON is wrapped in a function call, as JSONP clients expect.
  if (!callback.empty()) return jsonAnswer(callback + "(" + body + ")");
  return jsonAnswer(body);
}

// Resolves the subject and lists its headlines up to the page size. An unknown subject still gets
// a success answer, with an empty list and 0 hits.
Answer eastmoneyNews(const Market& market, const Query& query) {
  const std::optional<Security> subject =
      newsSubject(market.universe, queryValue(query, "mTypeAndCode"));
  // Points into `subject`, which must therefore stay alive while s is used.
  const Security* s = subject ? &*subject : nullptr;
  const int pageSize = std::clamp(queryInt(query, "pageSize", 20), 1, 100);
  nlohmann::json list = nlohmann::json::array();
  if (s) {
    for (const Headline& h : headlines(*s, market.nowMs, pageSize)) {
      list.push_back({{"Art_ShowTime", formatChinaDateTime(h.timeMs)},
                      {"Art_Code", h.id},
                      {"Art_Title", h.title},
                      {"Art_Url", "http://finance.eastmoney.com/a/" + h.id + ".html"},
                      {"Art_Image", ""},
                      {"Art_MediaName", "东方财富网"}});
    }
  }
  const nlohmann::json answer = {
      {"code", 1},
      {"message", "success"},
      {"data",
       {{"page_index", 1}, {"page_size", pageSize}, {"totle_hits", s ? 5000 : 0}, {"list", list}}}};
  return jsonAnswer(answer.dump());
}

namespace {

// One clause of `fs` ("m:1+t:2", "b:MK0021", "m:1+s:2"): the kind and market it selects.
bool clauseSelects(std::string_view clause, const Security& s) {
  // Looks for markers anywhere in the clause. The fund board wins over the index markers, and a
  // clause with neither selects stocks.
  const bool etfBoard = clause.find("b:MK002") != std::string_view::npos;
  const bool indexBoard =
      clause.find("s:2") != std::string_view::npos || clause.find("t:5") != std::string_view::npos;
  const Kind kind = etfBoard ? Kind::Etf : indexBoard ? Kind::Index : Kind::Stock;
  if (s.kind != kind) return false;
  const size_t m = clause.find("m:");
  // A clause without a market matches both. Otherwise the one digit after "m:" is compared, so
  // "m:1+t:2" selects stocks of market 1.
  return m == std::string_view::npos || m + 2 >= clause.size() || clause[m + 2] - '0' == s.market;
}

}  // namespace

// Filters the universe by the clauses of `fs`, sorts by code and returns one page. An empty `fs`
// selects nothing, and `total` counts all selected rows, not just the page.
Answer eastmoneyList(const Universe& universe, const Query& query) {
  const std::string fs = queryValue(query, "fs");
  const int page = std::max(1, queryInt(query, "pn", 1));
  const int size = std::clamp(queryInt(query, "pz", 20), 1, 100);
  std::vector<const Security*> rows;
  for (const Security& s : universe.securities) {
    std::string_view rest = fs;
    bool selected = false;
    // Stops at the first clause that fits, so a security matching several is listed once.
    while (!selected && !rest.empty()) {
      const size_t comma = rest.find(',');
      selected = clauseSelects(rest.substr(0, comma), s);
      rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    if (selected) rows.push_back(&s);
  }
  const bool descending = queryValue(query, "po", "1") == "1";
  std::sort(rows.begin(), rows.end(), [descending](const Security* a, const Security* b) {
    return descending ? a->code > b->code : a->code < b->code;
  });
  // Pages count from 1: page 3 of size 20 starts at row 40.
  const size_t from = static_cast<size_t>(page - 1) * static_cast<size_t>(size);
  // Also covers an empty selection, since 0 >= 0 on the first page.
  if (from >= rows.size()) {
    return jsonAnswer(R"({"rc":0,"rt":6,"svr":181735213,"lt":1,"full":1,"dlmkts":"","data":null})");
  }
  const bool asList = queryValue(query, "np") == "1";
  nlohmann::json diff = asList ? nlohmann::json::array() : nlohmann::json::object();
  for (size_t i = from; i < rows.size() && i < from + static_cast<size_t>(size); ++i) {
    const nlohmann::json row = {
        {"f12", rows[i]->code}, {"f13", rows[i]->market}, {"f14", rows[i]->name}};
    // The object form is keyed by position within the page, starting at "0" on each page.
    // nlohmann::json orders keys as text, so "10" is written before "2".
    if (asList)
      diff.push_back(row);
    else
      diff[std::to_string(i - from)] = row;
  }
  const nlohmann::json answer = {{"rc", 0},
                                 {"rt", 6},
                                 {"svr", 181735213},
                                 {"lt", 1},
                                 {"full", 1},
                                 {"dlmkts", ""},
                                 {"data", {{"total", rows.size()}, {"diff", diff}}}};
  return jsonAnswer(answer.dump());
}

}  // namespace korvane::sim
