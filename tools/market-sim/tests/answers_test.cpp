/*
 * Checks the simulator's answers by calling the router and the fault book directly. The first
 * tests cover repeatable bodies, the choice of route from host and path, and the DNS-over-HTTPS
 * replies. The last one drives a FaultBook through a fixed series of requests, so its expected
 * counters depend on the number and order of the calls above them.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "faults.h"
#include "router.h"
#include "sim_test_support.h"

namespace korvane::sim {
namespace {

TEST(Answers, SameSeedAndClockGiveTheSameBytes) {
  const int64_t now = chinaMs(2026, 12, 15, 10, 41, 7);
  const Universe a = buildUniverse(99), b = buildUniverse(99);
  // Each universe gets its own cache, so equal bodies must come from equal generation and not from
  // a shared entry.
  HistoryCache cacheA, cacheB;
  const struct {
    const char* host;
    const char* path;
    Query query;
  } requests[] = {
      {"push2his.eastmoney.com",
       "/api/qt/stock/kline/get",
       {{"secid", "1.600519"},
        {"klt", "5"},
        {"fqt", "1"},
        {"end", "20500101"},
        {"lmt", "320"},
        {"fields2", "f51,f52,f53,f54,f55,f56,f57,f58,f59,f60,f61"}}},
      {"push2.eastmoney.com", "/api/qt/stock/get", {{"secid", "1.000001"}}},
      {"proxy.finance.qq.com",
       "/ifzqgtimg/appstock/app/fqkline/get",
       {{"param", "sh600000,day,,,1024,qfq"}}},
  };
  for (const auto& r : requests) {
    EXPECT_EQ(ask(a, cacheA, now, r.host, r.path, r.query).body,
              ask(b, cacheB, now, r.host, r.path, r.query).body)
        << r.path;
  }
  // Another seed makes another market.
  const Universe c = buildUniverse(100);
  // The other seed needs a fresh cache, or history made for the first universe could be mixed in.
  HistoryCache cacheC;
  EXPECT_NE(ask(a, cacheA, now, requests[0].host, requests[0].path, requests[0].query).body,
            ask(c, cacheC, now, requests[0].host, requests[0].path, requests[0].query).body);
}

TEST(Answers, RoutesFollowHostAndPath) {
  struct Case {
    const char* host;
    const char* path;
    Route route;
  };
  // Near misses are listed beside the matches. Numeric labels in front of push2 are accepted
  // ("82.", "1.2.") but "8a." is not, and proxy.finance.qq.com needs the /ifzqgtimg prefix that is
  // missing here.
  const Case cases[] = {
      {"push2his.eastmoney.com", "/api/qt/stock/kline/get", Route::EastmoneyKline},
      {"82.push2.eastmoney.com", "/api/qt/stock/get", Route::EastmoneyQuote},
      {"1.2.push2.eastmoney.com", "/api/qt/stock/get", Route::EastmoneyQuote},
      {"8a.push2.eastmoney.com", "/api/qt/stock/get", Route::Unknown},
      {"web.ifzq.gtimg.cn", "/appstock/app/kline/mkline", Route::Unknown},
      {"ifzq.gtimg.cn", "/appstock/app/kline/mkline", Route::TencentMinuteKline},
      {"proxy.finance.qq.com", "/appstock/app/fqkline/get", Route::Unknown},
      {"223.5.5.5", "/resolve", Route::DohAlidns},
      {"korvane.tavro.app", "/latest.json", Route::UpdateManifest},
      {"example.com", "/api/qt/stock/get", Route::Unknown},
  };
  for (const Case& c : cases) EXPECT_EQ(findRoute(c.host, c.path), c.route) << c.host << c.path;
  // Letter case and port are both removed before hosts are compared.
  EXPECT_EQ(normaliseHost("Push2.EastMoney.com:44300"), "push2.eastmoney.com");
}

TEST(Answers, DohListsCnameBeforeTheAddressAndRefusesUnknownNames) {
  const Universe u = buildUniverse(1);
  HistoryCache cache;
  const Market market{u, cache, 0};
  const auto ali = nlohmann::json::parse(
      answerRoute(Route::DohAlidns, market, {{"name", "push2his.eastmoney.com"}, {"type", "A"}})
          .body);
  // The size is asserted because the next lines index into the array. Type 5 is a CNAME record, so
  // the address has to be the second entry.
  ASSERT_EQ(ali["Answer"].size(), 2u);
  EXPECT_EQ(ali["Answer"][0]["type"], 5);
  EXPECT_EQ(ali["Answer"][1]["data"], "127.0.0.1");
  EXPECT_TRUE(ali["Question"].is_object());
  const auto cf = nlohmann::json::parse(
      answerRoute(Route::DohCloudflare, market, {{"name", "nowhere.example"}}).body);
  // Status 3 is the DNS code for a name that does not exist. The two services also differ in
  // shape: Question is an object in the first reply and an array in this one.
  EXPECT_EQ(cf["Status"], 3);
  EXPECT_FALSE(cf.contains("Answer"));
  EXPECT_TRUE(cf["Question"].is_array());
  // The extra argument replaces the address in the answer, and with it the address comes first,
  // with no CNAME before it.
  const auto polluted = nlohmann::json::parse(
      answerRoute(Route::DohDnspod, market, {{"name", "push2.eastmoney.com"}}, {"127.0.0.9"}).body);
  EXPECT_EQ(polluted["Answer"][0]["data"], "127.0.0.9");
}

TEST(Faults, RulesMatchCountAndExpire) {
  FaultBook book;
  const auto once = parseFaultRule({{"kind", "html"}, {"host", "web.ifzq.gtimg.cn"}, {"times", 1}});
  ASSERT_TRUE(once.rule);
  // The rule gave no status, so this is the default for the html kind.
  EXPECT_EQ(once.rule->status, 501);
  book.add(*once.rule);
  const auto always = parseFaultRule({{"kind", "reset"}, {"route", "eastmoney.kline"}});
  ASSERT_TRUE(always.rule);
  book.add(*always.rule);
  book.add(*parseFaultRule({{"kind", "status"}, {"host", "*.push2.eastmoney.com"}, {"status", 503}})
                .rule);

  // A host rule without a wildcard matches the whole name, so "ifzq.gtimg.cn" does not trigger the
  // rule for "web.ifzq.gtimg.cn".
  EXPECT_FALSE(book.onRequest("ifzq.gtimg.cn", "tencent.fqkline", "/x"));
  EXPECT_EQ(book.onRequest("web.ifzq.gtimg.cn", "tencent.fqkline", "/x")->kind, FaultKind::Html);
  // The rule had times 1 and was used up by the request before.
  EXPECT_FALSE(book.onRequest("web.ifzq.gtimg.cn", "tencent.fqkline", "/x"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(book.onRequest("push2his.eastmoney.com", "eastmoney.kline", "/k")->kind,
              FaultKind::Reset);
  }
  EXPECT_EQ(book.onRequest("39.push2.eastmoney.com", "eastmoney.quote", "/q")->status, 503);
  // The wildcard requires a label in front: "39.push2.eastmoney.com" matches, the bare domain does
  // not.
  EXPECT_FALSE(book.onRequest("push2.eastmoney.com", "eastmoney.quote", "/q"));

  const nlohmann::json counters = book.counters();
  // Requests count whether or not a fault applies: three to the Tencent hosts, three K-lines and
  // two quotes make 8.
  EXPECT_EQ(counters["total"], 8);
  EXPECT_EQ(counters["routes"]["eastmoney.kline"], 3);
  EXPECT_EQ(counters["hosts"]["web.ifzq.gtimg.cn"], 2);
  book.clearRules();
  EXPECT_FALSE(book.onRequest("push2his.eastmoney.com", "eastmoney.kline", "/k"));
  book.clearCounters();
  EXPECT_EQ(book.counters()["total"], 0);

  // In turn: an unknown kind, a status out of range, a zero count, a delay that is not a number,
  // and an array where an object is expected.
  for (const nlohmann::json& bad :
       {nlohmann::json{{"kind", "explode"}}, nlohmann::json{{"kind", "status"}, {"status", 42}},
        nlohmann::json{{"kind", "delay"}, {"times", 0}},
        nlohmann::json{{"kind", "delay"}, {"delayMs", "x"}}, nlohmann::json::array()}) {
    EXPECT_FALSE(parseFaultRule(bad).rule) << bad.dump();
  }
}

}  // namespace
}  // namespace korvane::sim
