/*
 * Tests the minute-level answers of both simulated services: trends, order book, single trades and
 * quote lines. Each test fixes a China time, sends requests through the fixture's helpers and
 * compares the replies with each other rather than with stored prices. The daily bar, the quote
 * and the list of trades must agree on volume and last price, whichever service reports them. Rows
 * arrive as delimited text, so most checks split a row and pick fields by position. December 15,
 * 2026, a Tuesday, is the current day throughout.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "router.h"
#include "sim_test_support.h"

namespace korvane::sim {
namespace {

// Empty fields in the middle are kept, but a trailing separator adds no empty last part: "a,,b,"
// gives three parts. Empty text gives an empty vector.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

// GoogleTest creates a new fixture for each test, so the cache is shared by the requests of one
// test but not between tests. The fixed seed makes the prices repeatable.
class Intraday : public ::testing::Test {
 protected:
  const Universe universe = buildUniverse(7);
  HistoryCache cache;

  Answer ask(int64_t now, const char* host, const char* path, const Query& query) {
    // The qualifier is needed because the member of the same name hides the free function.
    return sim::ask(universe, cache, now, host, path, query);
  }
  // Suits bodies that are pure JSON. Quote lines, trade pages and answers assigned to a variable
  // are not, and their tests call ask instead.
  nlohmann::json askJson(int64_t now, const char* host, const char* path, const Query& query) {
    return nlohmann::json::parse(ask(now, host, path, query).body);
  }
  nlohmann::json trends(int64_t now, const std::string& secid, int days) {
    return askJson(now, "push2his.eastmoney.com", "/api/qt/stock/trends2/get",
                   {{"secid", secid},
                    {"ndays", std::to_string(days)},
                    {"fields1", "f1,f2,f3,f4,f5,f6,f7,f8,f9,f10,f11,f12,f13,f17"},
                    {"fields2", "f51,f52,f53,f54,f55,f56,f57,f58"}});
  }
  // The latest daily K-line: date, open, close, high, low, volume, amount.
  std::vector<std::string> lastDailyBar(int64_t now, const std::string& secid) {
    const auto answer = askJson(now, "push2his.eastmoney.com", "/api/qt/stock/kline/get",
                                {{"secid", secid}, {"klt", "101"}, {"fqt", "0"}, {"lmt", "1"}});
    // Field positions matter to the callers: 0 is the date, 2 the close and 5 the volume.
    return split(answer["data"]["klines"].back().get<std::string>(), ',');
  }
  nlohmann::json quote(int64_t now, const std::string& secid, const std::string& fields) {
    return askJson(now, "push2.eastmoney.com", "/api/qt/stock/get",
                   {{"secid", secid}, {"fields", fields}})["data"];
  }
};

TEST_F(Intraday, EastmoneyDayIs241MinutesThatAddUpToTheDailyBar) {
  const int64_t after = chinaMs(2026, 12, 15, 16, 0);
  const auto answer = trends(after, "1.600519", 1);
  const auto& lines = answer["data"]["trends"];
  // One row for 09:30 plus 240 trading minutes. Asserted, since the rows at 120, 121 and 240 are
  // read below.
  ASSERT_EQ(lines.size(), 241u);
  EXPECT_EQ(answer["data"]["trendsTotal"], 241);
  const auto first = split(lines[0].get<std::string>(), ',');
  EXPECT_EQ(first[0], "2026-12-15 09:30");
  // The 09:30 row holds a single price, so open, close, high and low are the same.
  EXPECT_TRUE(first[1] == first[2] && first[2] == first[3] && first[3] == first[4]);
  EXPECT_EQ(split(lines[120].get<std::string>(), ',')[0], "2026-12-15 11:30");
  // Rows are stamped with the end of their minute, so the one after 11:30 is 13:01 and there is no
  // row for 13:00.
  EXPECT_EQ(split(lines[121].get<std::string>(), ',')[0], "2026-12-15 13:01");
  EXPECT_EQ(split(lines[240].get<std::string>(), ',')[0], "2026-12-15 15:00");
  int64_t lots = 0;
  for (const auto& line : lines) lots += std::stoll(split(line.get<std::string>(), ',')[5]);
  const auto daily = lastDailyBar(after, "1.600519");
  EXPECT_EQ(daily[0], "2026-12-15");
  // Minute volumes are whole lots and must add up to the daily volume exactly, with no rounding
  // left over.
  EXPECT_EQ(std::to_string(lots), daily[5]);
  EXPECT_EQ(split(lines[240].get<std::string>(), ',')[2], daily[2]);
}

TEST_F(Intraday, RunningDayEndsAtThePriceOfTheQuote) {
  const int64_t now = chinaMs(2026, 12, 15, 10, 41, 7);
  const auto lines = trends(now, "0.000001", 1)["data"]["trends"];
  // 09:30, 09:31 … 10:41 done, and the running minute stamped 10:42.
  ASSERT_EQ(lines.size(), 1u + 71u + 1u);
  const auto last = split(lines.back().get<std::string>(), ',');
  EXPECT_EQ(last[0], "2026-12-15 10:42");
  const auto q = quote(now, "0.000001", "f43,f59");
  // The quote sends the price as a number scaled by 100 for this two-decimal stock, while the
  // trend row has it as decimal text.
  EXPECT_NEAR(std::stod(last[2]), q["f43"].get<double>() / 100, 1e-9);
}

TEST_F(Intraday, FiveDaysOldestFirstWithTheirPreviousCloses) {
  const auto data = trends(chinaMs(2026, 12, 15, 10, 0), "1.600519", 5)["data"];
  std::vector<std::string> dates;
  for (const auto& line : data["trends"]) {
    const auto parts = split(line.get<std::string>(), ',');
    const std::string date = parts[0].substr(0, 10);
    // A date is added only when it differs from the one before, so days that were out of order or
    // interleaved would show up as extra entries and fail the comparison below.
    if (dates.empty() || dates.back() != date) dates.push_back(date);
    // Only the latest day carries its minute open.
    if (date != "2026-12-15") {
      EXPECT_EQ(std::stod(parts[1]), 0.0);
    }
  }
  // The 12th and 13th are a weekend, so five sessions reach back to Wednesday the 9th.
  EXPECT_EQ(dates, (std::vector<std::string>{"2026-12-09", "2026-12-10", "2026-12-11", "2026-12-14",
                                             "2026-12-15"}));
  ASSERT_EQ(data["hisPrePrices"].size(), 5u);
  EXPECT_EQ(data["hisPrePrices"][0]["date"], 20261209);
  // The last entry belongs to the current day, so its previous close must equal the one in the
  // header.
  EXPECT_EQ(data["hisPrePrices"][4]["prePrice"], data["preClose"]);
}

TEST_F(Intraday, BeforeTheOpenBothServicesStillServeThePreviousSession) {
  const int64_t early = chinaMs(2026, 12, 15, 8, 0);
  const auto lines = trends(early, "1.600519", 1)["data"]["trends"];
  // At 08:00 the current day has no minutes yet, so the whole of Monday's session is returned
  // instead of a short or empty list.
  ASSERT_EQ(lines.size(), 241u);
  EXPECT_EQ(lines[0].get<std::string>().substr(0, 10), "2026-12-14");
  const auto tencent =
      askJson(early, "web.ifzq.gtimg.cn", "/appstock/app/minute/query", {{"code", "sh600519"}});
  EXPECT_EQ(tencent["data"]["sh600519"]["data"]["date"], "20261214");
}

TEST_F(Intraday, TencentRowsAreCumulativeWithA1300PrintAndFixedPriceRowsAfterTheClose) {
  const int64_t after = chinaMs(2026, 12, 15, 16, 0);
  const auto answer = askJson(after, "proxy.finance.qq.com", "/ifzqgtimg/appstock/app/minute/query",
                              {{"code", "sz000001"}});
  const auto& node = answer["data"]["sz000001"];
  EXPECT_EQ(node["qt"]["sz000001"].size(), 53u);
  int64_t previous = 0, at1500 = 0;
  bool has1300 = false, afterClose = false;
  for (const auto& row : node["data"]["data"]) {
    const auto parts = split(row.get<std::string>(), ' ');
    const int64_t lots = std::stoll(parts[2]);
    // Volumes here are running totals, unlike the per-minute volumes in the Eastmoney rows, so
    // they may stay level but must not fall.
    EXPECT_GE(lots, previous) << row;
    previous = lots;
    has1300 = has1300 || parts[0] == "1300";
    // Times are four digits, so comparing them as text gives the same order as comparing them as
    // times.
    afterClose = afterClose || parts[0] > "1500";
    // The total is taken at 1500 because the fixed-price rows that follow are not part of the
    // daily bar it is compared with.
    if (parts[0] == "1500") at1500 = lots;
  }
  EXPECT_TRUE(has1300);
  EXPECT_TRUE(afterClose);
  EXPECT_EQ(std::to_string(at1500), lastDailyBar(after, "0.000001")[5]);

  const auto five = askJson(after, "ifzq.gtimg.cn", "/appstock/app/day/query",
                            {{"code", "sz000001"}, {"_var", ""}});
  const auto& days = five["data"]["sz000001"]["data"];
  ASSERT_EQ(days.size(), 5u);
  // Days run newest first, the reverse of the order in the Eastmoney trends.
  EXPECT_EQ(days[0]["date"], "20261215");
  EXPECT_EQ(days[4]["date"], "20261209");
  const Answer assigned = ask(after, "ifzq.gtimg.cn", "/appstock/app/minute/query",
                              {{"code", "sz000001"}, {"_var", "min_data_sz000001"}});
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
  // Naming a variable turns the reply into an assignment, while the empty name above leaves plain
  // JSON.
  EXPECT_EQ(assigned.body.rfind("min_data_sz000001={", 0), 0u);
}

TEST_F(Intraday, BothServicesShowTheSameBookAndPrints) {
  const int64_t now = chinaMs(2026, 12, 15, 10, 41, 7);
  const auto em = quote(now, "0.000001",
                        "f11,f12,f13,f14,f15,f16,f17,f18,f19,f20,f31,f32,f33,f34,f35,f36,f37,f38,"
                        "f39,f40,f43,f47,f49,f59,f161");
  const auto qt =
      askJson(now, "proxy.finance.qq.com", "/ifzqgtimg/appstock/app/fqkline/get",
              {{"param", "sz000001,day,,,1,qfq"}})["data"]["sz000001"]["qt"]["sz000001"];
  // Price fields from the best level outwards; the field after each one holds that level's volume.
  // For bids, f19 and f20 pair with qt[9] and qt[10], and f11 and f12 with qt[17] and qt[18].
  const int bids[] = {19, 17, 15, 13, 11};
  const int asks[] = {39, 37, 35, 33, 31};
  for (int level = 0; level < 5; ++level) {
    const auto bidPrice = em["f" + std::to_string(bids[level])];
    ASSERT_TRUE(bidPrice.is_number()) << level;
    EXPECT_NEAR(bidPrice.get<double>() / 100, std::stod(qt[9 + level * 2].get<std::string>()),
                1e-9);
    // One service sends numbers and the other strings, so dump() turns the number into text before
    // comparing.
    EXPECT_EQ(em["f" + std::to_string(bids[level] + 1)].dump(), qt[10 + level * 2]);
    EXPECT_EQ(em["f" + std::to_string(asks[level] + 1)].dump(), qt[20 + level * 2]);
  }
  // The best bid has to stay below the best ask.
  EXPECT_LT(em["f19"].get<int64_t>(), em["f39"].get<int64_t>());
  EXPECT_EQ(em["f49"].dump(), qt[7]);
  EXPECT_EQ(em["f161"].dump(), qt[8]);

  // Every print of the day: the auction, then buyers and sellers, adding up to the volume.
  const auto details = askJson(now, "push2.eastmoney.com", "/api/qt/stock/details/get",
                               {{"secid", "0.000001"}, {"pos", "-5000"}})["data"]["details"];
  int64_t lots = 0, outer = 0, inner = 0;
  std::string lastTime;
  for (const auto& line : details) {
    const auto parts = split(line.get<std::string>(), ',');
    // Fixed-width times sort correctly as text. Several trades may share a second, so equal times
    // are allowed.
    EXPECT_GE(parts[0], lastTime);
    lastTime = parts[0];
    lots += std::stoll(parts[2]);
    // Side 2 adds up to the quote's f49 and side 1 to its f161. The auction carries side 4, so it
    // counts towards the total volume but towards neither sum.
    if (parts[4] == "2") outer += std::stoll(parts[2]);
    if (parts[4] == "1") inner += std::stoll(parts[2]);
  }
  EXPECT_EQ(split(details[0].get<std::string>(), ',')[0], "09:25:00");
  EXPECT_EQ(split(details[0].get<std::string>(), ',')[4], "4");
  EXPECT_EQ(lots, em["f47"].get<int64_t>());
  EXPECT_EQ(outer, em["f49"].get<int64_t>());
  EXPECT_EQ(inner, em["f161"].get<int64_t>());
  const auto latest = askJson(now, "push2.eastmoney.com", "/api/qt/stock/details/get",
                              {{"secid", "0.000001"}, {"pos", "-20"}})["data"]["details"];
  // A negative position counts from the end: -20 gives the latest 20 trades, and the -5000 used
  // above covers the whole day so far.
  ASSERT_EQ(latest.size(), 20u);
  EXPECT_EQ(latest.back(), details.back());
  EXPECT_NE(std::string(qt[29]).find('/'), std::string::npos);
}

TEST_F(Intraday, AnIndexHasNoBookAndNoPrints) {
  const int64_t now = chinaMs(2026, 12, 15, 10, 41, 7);
  const auto em = quote(now, "1.000001", "f19,f20,f39,f40,f43");
  // A missing value is sent as the text "-", not as null or zero, while the index still has a
  // numeric price.
  EXPECT_EQ(em["f19"], "-");
  EXPECT_EQ(em["f40"], "-");
  EXPECT_TRUE(em["f43"].is_number());
  const auto details = askJson(now, "push2.eastmoney.com", "/api/qt/stock/details/get",
                               {{"secid", "1.000001"}, {"pos", "-20"}});
  EXPECT_TRUE(details["data"]["details"].empty());
  // No table entry or generated prefix can produce this code, so it stands for an instrument the
  // market does not know, and data must be null.
  const auto unknown = trends(now, "1.999999", 1);
  EXPECT_TRUE(unknown["data"].is_null());
}

TEST_F(Intraday, TencentQuoteLineIsGbkAndDetailPagesEnd) {
  const int64_t now = chinaMs(2026, 12, 15, 10, 41, 7);
  // One known and one unknown code go out together: the first must still be answered, and the
  // second adds the none_match line checked below.
  const Answer line = ask(now, "qt.gtimg.cn", "/q=sz000001,sh999999", {{"q", "sz000001,sh999999"}});
  EXPECT_EQ(line.contentType, "text/html; charset=GBK");
  // 平安银行 in GBK, not in UTF-8.
  EXPECT_NE(line.body.find("\xC6\xBD\xB0\xB2\xD2\xF8\xD0\xD0"), std::string::npos);
  EXPECT_EQ(line.body.find("平安银行"), std::string::npos);
  EXPECT_EQ(line.body.rfind("v_sz000001=\"51~", 0), 0u);
  EXPECT_NE(line.body.find("v_pv_none_match=\"1\";"), std::string::npos);

  const Answer first = ask(now, "stock.gtimg.cn", "/data/index.php",
                           {{"appn", "detail"}, {"action", "data"}, {"c", "sz000001"}, {"p", "0"}});
  // Each trade begins with its running number. The auction is number 0, and after a "|" number 1
  // follows at 09:30:03.
  EXPECT_EQ(first.body.rfind("v_detail_data_sz000001=[0,\"0/09:25:00/", 0), 0u);
  EXPECT_NE(first.body.find("/M|1/09:30:03/"), std::string::npos);
  const Answer past = ask(now, "stock.gtimg.cn", "/data/index.php",
                          {{"appn", "detail"}, {"action", "data"}, {"c", "sz000001"}, {"p", "99"}});
  // A page beyond the last trade has an empty body, which is how a client paging through the day
  // can tell that it has ended.
  EXPECT_TRUE(past.body.empty());
}

TEST_F(Intraday, RoutesOfTheNewEndpoints) {
  const struct {
    const char* host;
    const char* path;
    Route route;
  } cases[] = {
      {"push2his.eastmoney.com", "/api/qt/stock/trends2/get", Route::EastmoneyTrends},
      {"push2delay.eastmoney.com", "/api/qt/stock/details/get", Route::EastmoneyDetails},
      {"proxy.finance.qq.com", "/ifzqgtimg/appstock/app/minute/query", Route::TencentMinuteQuery},
      {"web.ifzq.gtimg.cn", "/appstock/app/day/query", Route::TencentFiveDayQuery},
      {"web.ifzq.gtimg.cn", "/appstock/app/kline/mkline", Route::Unknown},
      {"qt.gtimg.cn", "/q=sh600519", Route::TencentQuoteLine},
      {"stock.gtimg.cn", "/data/index.php", Route::TencentTradeDetail},
  };
  for (const auto& c : cases) EXPECT_EQ(findRoute(c.host, c.path), c.route) << c.host << c.path;
  // These names are also the text form of a route used in fault rules, so renaming one affects
  // rules that refer to it.
  EXPECT_STREQ(routeName(Route::EastmoneyTrends), "eastmoney.trends");
}

}  // namespace
}  // namespace korvane::sim
