/*
 * Checks the bars built for simulated securities by comparing results that must agree, rather than
 * against stored prices. Nearly all tests work on one shared universe built from a fixed seed:
 * they pick a security, choose a China wall-clock instant, and let a history cache and that
 * instant yield a view from which the bars are built. The same moment is then seen at two periods,
 * adjustment modes or cache states, or beside the live quote, and the results are compared. Caches
 * belong to the single test, so history added by one test can't affect another.
 */
#include "series.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "sim_test_support.h"

namespace korvane::sim {
namespace {

// Checks that need a suspended security or at least five dividend events rest on the universe this
// seed yields.
constexpr uint64_t kSeed = 7;

// Built on first use and kept until the process ends, so references and pointers into it stay
// valid across tests.
const Universe& universe() {
  static const Universe u = buildUniverse(kSeed);
  return u;
}

const Security& security(const std::string& secid) {
  const Security* s = findSecurity(universe(), secid);
  EXPECT_NE(s, nullptr) << secid;
  return *s;
}

// The view is taken afresh on each call, so the same cache can be asked about different instants.
// With the defaults there is no practical end day, and the tests use the zero limit to get the
// full run of bars.
Series series(HistoryCache& cache, const Security& s, int64_t now, int klt, Adjust adjust,
              int limit = 0, Day end = INT32_MAX) {
  const MarketView view = viewAt(cache, s, now);
  SeriesRequest r;
  r.klt = klt;
  r.adjust = adjust;
  r.limit = limit;
  r.endDay = end;
  return buildSeries(s, view, r);
}

void expectSameOhlcv(const Bar& a, const Bar& b, const std::string& what) {
  EXPECT_DOUBLE_EQ(a.open, b.open) << what;
  EXPECT_DOUBLE_EQ(a.high, b.high) << what;
  EXPECT_DOUBLE_EQ(a.low, b.low) << what;
  EXPECT_DOUBLE_EQ(a.close, b.close) << what;
  EXPECT_EQ(a.volume, b.volume) << what;
  // Amounts are floating-point sums, and adding them in another grouping can change the last
  // digits, hence an absolute tolerance here while volumes must match exactly.
  EXPECT_NEAR(a.amount, b.amount, 0.02) << what;
}

// Needs at least one bar, in time order: the open comes from the first and the close from the
// last. Fields not touched in the loop, such as the day, keep the first bar's values.
Bar combine(const std::vector<Bar>& parts) {
  Bar out = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) {
    out.high = std::max(out.high, parts[i].high);
    out.low = std::min(out.low, parts[i].low);
    out.close = parts[i].close;
    out.volume += parts[i].volume;
    out.amount += parts[i].amount;
  }
  return out;
}

TEST(Universe, HoldsTheDefaultInstrumentsWithPlausibleFields) {
  for (const char* secid : {"1.000001", "0.399001", "0.399006", "1.000688", "1.000300", "1.000016",
                            "1.000905", "1.000852", "0.000001", "1.513090"}) {
    EXPECT_NE(findSecurity(universe(), secid), nullptr) << secid;
  }
  for (const char* secid : {"100.HSI", "100.KS11", "100.N225", "100.DJIA", "100.NDX", "100.SPX",
                            "100.CRB", "102.CL00Y", "101.GC00Y"}) {
    EXPECT_NE(findForeign(universe(), secid), nullptr) << secid;
  }
  EXPECT_GT(universe().securities.size(), 300u);
  EXPECT_EQ(findSecurity(universe(), "1.513090")->decimals, 3);
  EXPECT_EQ(findSecurity(universe(), "1.000001")->name, "上证指数");
  // The same six digits name an index under prefix 1 and a bank under prefix 0, so the prefix is
  // part of the key.
  EXPECT_EQ(findSecurity(universe(), "0.000001")->name, "平安银行");
  EXPECT_EQ(findByTencentCode(universe(), "sz000001")->secid, "0.000001");
  EXPECT_EQ(findByTencentCode(universe(), "hk00700"), nullptr);
  // Same seed, same universe.
  const Universe again = buildUniverse(kSeed);
  ASSERT_EQ(again.securities.size(), universe().securities.size());
  for (size_t i = 0; i < again.securities.size(); ++i) {
    EXPECT_EQ(again.securities[i].secid, universe().securities[i].secid);
    EXPECT_EQ(again.securities[i].name, universe().securities[i].name);
  }
}

// Every coarser period is the aggregate of the finer one, at the close and mid-session.
TEST(Series, PeriodsAgreeWithEachOther) {
  // The second instant falls inside a bar at every minute period tested, so sums must also hold
  // when the last bar is incomplete.
  const int64_t moments[] = {chinaMs(2026, 12, 15, 16, 0), chinaMs(2026, 12, 15, 10, 32, 30)};
  for (const char* secid : {"1.600000", "1.000300", "1.513090"}) {
    const Security& s = security(secid);
    for (const int64_t now : moments) {
      // A new cache for each instant keeps the mid-session case from starting with history already
      // extended to the close.
      HistoryCache cache;
      const Series days = series(cache, s, now, 101, Adjust::None, 5);
      ASSERT_EQ(days.bars.size(), 5u);
      for (const int klt : {5, 15, 30, 60}) {
        // A trading day has 240 minutes, so five days at klt 60 take 20 bars, and 30 are
        // requested. The ten extra may fall on earlier days, which are never looked up below.
        const Series minutes = series(cache, s, now, klt, Adjust::None, 5 * 240 / klt + 10);
        std::map<Day, std::vector<Bar>> byDay;
        for (const Bar& b : minutes.bars) byDay[b.day].push_back(b);
        for (const Bar& day : days.bars) {
          // Stops before an empty group could reach the combining helper, which reads the first
          // bar unconditionally.
          ASSERT_TRUE(byDay.contains(day.day)) << secid << " " << klt;
          expectSameOhlcv(
              combine(byDay[day.day]), day,
              std::string(secid) + " klt " + std::to_string(klt) + " " + formatDate(day.day, '-'));
        }
      }
      const Series allDays = series(cache, s, now, 101, Adjust::Forward);
      for (const int klt : {102, 103}) {
        const Series grouped = series(cache, s, now, klt, Adjust::Forward);
        std::map<Day, std::vector<Bar>> byLastDay;
        size_t next = 0;
        for (const Bar& d : allDays.bars) {
          while (next < grouped.bars.size() && grouped.bars[next].day < d.day) ++next;
          ASSERT_LT(next, grouped.bars.size());
          byLastDay[grouped.bars[next].day].push_back(d);
        }
        for (const Bar& g : grouped.bars) {
          expectSameOhlcv(
              combine(byLastDay[g.day]), g,
              std::string(secid) + " klt " + std::to_string(klt) + " " + formatDate(g.day, '-'));
        }
      }
    }
  }
}

TEST(Series, MinuteBarsAreLabelledByTheirEnd) {
  HistoryCache cache;
  const Security& s = security("1.600519");
  const int64_t close = chinaMs(2026, 12, 15, 16, 0);
  struct Case {
    int klt;
    std::vector<int> firstEnds;
    int lastEnd;
  };
  // Ends are minutes since midnight: 575 is 9:35 and 900 is 15:00. At klt 60 the third bar ends at
  // 840, 14:00, because the midday break between 11:30 and 13:00 isn't counted.
  const Case cases[] = {{5, {575, 580}, 900}, {30, {600, 630}, 900}, {60, {630, 690, 840}, 900}};
  for (const Case& c : cases) {
    const Series day = series(cache, s, close, c.klt, Adjust::None, 240 / c.klt);
    ASSERT_EQ(day.bars.size(), static_cast<size_t>(240 / c.klt));
    for (size_t i = 0; i < c.firstEnds.size(); ++i)
      EXPECT_EQ(day.bars[i].endMinute, c.firstEnds[i]);
    EXPECT_EQ(day.bars.back().endMinute, c.lastEnd);
    EXPECT_EQ(day.bars.back().day, dayFromCivil({2026, 12, 15}));
  }
  // Mid-session the running bar carries the end of its interval.
  const Series live = series(cache, s, chinaMs(2026, 12, 15, 10, 32, 30), 5, Adjust::None, 1);
  ASSERT_EQ(live.bars.size(), 1u);
  EXPECT_EQ(live.bars[0].endMinute, 10 * 60 + 35);
}

TEST(Series, TheRunningBarMovesAndMatchesTheQuote) {
  const Security& s = security("0.000001");
  HistoryCache cache;
  // Below any real volume, so the first pass through the strict comparison succeeds even at zero.
  double lastVolume = -1;
  for (int second = 5; second < 60; second += 10) {
    const int64_t now = chinaMs(2026, 12, 15, 14, 10, second);
    const MarketView view = viewAt(cache, s, now);
    const auto quote = latestQuote(view);
    ASSERT_TRUE(quote);
    EXPECT_TRUE(quote->trading);
    const Series live = series(cache, s, now, 5, Adjust::None, 1);
    EXPECT_DOUBLE_EQ(live.bars.back().close, quote->price);
    const Series day = series(cache, s, now, 101, Adjust::None, 1);
    EXPECT_DOUBLE_EQ(day.bars.back().high, quote->high);
    EXPECT_EQ(day.bars.back().volume, quote->volume);
    EXPECT_GT(static_cast<double>(quote->volume), lastVolume);
    lastVolume = static_cast<double>(quote->volume);
  }
  // At the end of the minute the running bar is the complete one.
  const Series atEnd = series(cache, s, chinaMs(2026, 12, 15, 14, 11, 0), 1, Adjust::None, 1);
  const Series before = series(cache, s, chinaMs(2026, 12, 15, 14, 10, 59), 1, Adjust::None, 1);
  EXPECT_LE(before.bars.back().high, atEnd.bars.back().high);
  EXPECT_GE(before.bars.back().low, atEnd.bars.back().low);
}

TEST(Series, AdjustmentModesDifferConsistently) {
  // A known dividend payer: find its ex-dividend days over the years.
  const Security& s = security("1.600036");
  HistoryCache cache;
  const int64_t now = chinaMs(2026, 12, 15, 16, 0);
  const Series raw = series(cache, s, now, 101, Adjust::None);
  const Series forward = series(cache, s, now, 101, Adjust::Forward);
  const Series backward = series(cache, s, now, 101, Adjust::Backward);
  ASSERT_EQ(raw.bars.size(), forward.bars.size());
  ASSERT_EQ(raw.bars.size(), backward.bars.size());
  std::vector<size_t> exDays;
  for (size_t i = 0; i < raw.bars.size(); ++i) {
    if (raw.bars[i].cashDividend > 0) exDays.push_back(i);
  }
  // Also guards the uses of the first and last event below, which need a non-empty list.
  ASSERT_GE(exDays.size(), 5u);
  const double tick = 0.01;
  for (size_t i = 0; i < raw.bars.size(); ++i) {
    // Volumes are never adjusted; prices after the last event are raw in forward mode, before
    // the first event raw in backward mode.
    EXPECT_EQ(raw.bars[i].volume, forward.bars[i].volume);
    // The ex-dividend day itself already trades at the lowered price, so it counts as after the
    // event in both modes.
    if (i >= exDays.back()) {
      EXPECT_DOUBLE_EQ(forward.bars[i].close, raw.bars[i].close);
    }
    if (i < exDays.front()) {
      EXPECT_DOUBLE_EQ(backward.bars[i].close, raw.bars[i].close);
    }
    if (i < exDays.back()) {
      // Rounding can bring a slightly lowered price back to the raw one. Half a tick of slack
      // accepts equality but rejects a full tick above: for raw 10.00, 10.00 passes and 10.01
      // fails.
      EXPECT_LT(forward.bars[i].close, raw.bars[i].close + tick / 2);
    }
    if (i >= exDays.front()) {
      EXPECT_GT(backward.bars[i].close, raw.bars[i].close - tick / 2);
    }
  }
  // Each adjusted price is the raw one times the factors of the events after it (forward) or
  // divided by those up to it (backward), rounded to the tick.
  for (size_t i = 0; i < raw.bars.size(); ++i) {
    double later = 1, upTo = 1;
    for (const size_t e : exDays) {
      const Bar& r = raw.bars[e];
      // With a previous close of 40 and a dividend of 1 the factor is 0.975. A raw close of 38.00
      // before that event becomes 37.05 forward, and a raw low of 39.00 on or after it becomes
      // 40.00 backward. An event on the bar's own day goes into the backward product.
      const double factor = (r.previousClose - r.cashDividend) / r.previousClose;
      (e > i ? later : upTo) *= factor;
    }
    EXPECT_DOUBLE_EQ(forward.bars[i].close, roundToTick(raw.bars[i].close * later, 2)) << i;
    EXPECT_DOUBLE_EQ(backward.bars[i].low, roundToTick(raw.bars[i].low / upTo, 2)) << i;
  }
}

TEST(Series, EndAndLimitSelectTheWindow) {
  HistoryCache cache;
  const Security& s = security("1.000001");
  const int64_t now = chinaMs(2026, 12, 15, 16, 0);
  const Day end = dayFromCivil({2024, 1, 5});
  const Series page = series(cache, s, now, 101, Adjust::Forward, 3, end);
  ASSERT_EQ(page.bars.size(), 3u);
  EXPECT_EQ(page.bars.back().day, end);
  EXPECT_EQ(page.bars.front().day, dayFromCivil({2024, 1, 3}));
  // The day before the window isn't returned, yet the first bar must still know its close.
  EXPECT_FALSE(std::isnan(page.bars.front().previousClose));
  // The end day is a Sunday, so the window closes on Friday the 11th. At 16 bars a day, 20 bars
  // also reach into the preceding trading day.
  const Series minutes =
      series(cache, s, now, 15, Adjust::Forward, 20, dayFromCivil({2026, 12, 13}));
  ASSERT_EQ(minutes.bars.size(), 20u);
  EXPECT_EQ(minutes.bars.back().day, dayFromCivil({2026, 12, 11}));
  EXPECT_EQ(minutes.bars.back().endMinute, 900);
  // Minute history ends: a page far in the past is empty; daily history reaches years back.
  EXPECT_TRUE(
      series(cache, s, now, 5, Adjust::Forward, 10, dayFromCivil({2023, 1, 1})).bars.empty());
  EXPECT_EQ(series(cache, s, now, 101, Adjust::Forward, 1, dayFromCivil({2018, 6, 1})).bars.size(),
            1u);
}

TEST(Series, SameSeedAndClockGiveTheSameBars) {
  const Security& s = security("0.300750");
  const int64_t now = chinaMs(2026, 12, 15, 11, 3, 17);
  HistoryCache first, second;
  // The second cache was extended by a later clock first: what a view sees must not change.
  viewAt(second, s, chinaMs(2026, 12, 18, 16, 0));
  for (const int klt : {5, 60, 101, 102, 103}) {
    const Series a = series(first, s, now, klt, Adjust::Backward, 50);
    const Series b = series(second, s, now, klt, Adjust::Backward, 50);
    ASSERT_EQ(a.bars.size(), b.bars.size()) << klt;
    for (size_t i = 0; i < a.bars.size(); ++i) {
      expectSameOhlcv(a.bars[i], b.bars[i], "klt " + std::to_string(klt));
      EXPECT_EQ(a.bars[i].day, b.bars[i].day);
    }
  }
}

TEST(Series, SuspendedSecuritiesStopTrading) {
  const Security* suspended = nullptr;
  for (const Security& s : universe().securities) {
    // INT32_MAX marks a security that is never suspended. If several are suspended, the last one
    // found is used.
    if (s.suspendedFrom != INT32_MAX) suspended = &s;
  }
  ASSERT_NE(suspended, nullptr);
  HistoryCache cache;
  const MarketView view = viewAt(cache, *suspended, chinaMs(2026, 12, 15, 10, 0));
  EXPECT_FALSE(view.today);
  ASSERT_FALSE(view.history->days.empty());
  // Strictly less, because the suspension date is itself a day without trading.
  EXPECT_LT(view.history->days.back().day, suspended->suspendedFrom);
}

}  // namespace
}  // namespace korvane::sim
