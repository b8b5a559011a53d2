#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "price_path.h"
#include "universe.h"

namespace korvane::sim {

// Histories are built on first use and kept per security; each build extends the last one.
// Each security builds under its own lock, so first requests for different securities run in
// parallel.
struct HistorySlot {
  std::mutex mutex;
  std::shared_ptr<const History> history;
  // Recently rebuilt intraday paths (minute requests and today's running day ask for them often).
  std::map<Day, std::shared_ptr<const DayMinutes>> recentDays;
};
struct HistoryCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<HistorySlot>> bySecid;
};

// A security as it stands at one moment: its complete days and, on a trading day after the
// open, the day so far.
struct MarketView {
  std::shared_ptr<HistorySlot> slot;
  std::shared_ptr<const History> history;
  std::optional<DayRecord> today;  // aggregate of the day so far
  int fullMinutes = 0;             // trading minutes done today
  int secondsIntoMinute = 0;
};

MarketView viewAt(HistoryCache& cache, const Security& security, int64_t nowMs);

// Minutes of one day as the view sees them (today: the minutes done and the running one).
std::vector<MinuteBar> dayMinutes(const Security& security, const MarketView& view,
                                  const DayRecord& day);

enum class Adjust { None = 0, Forward = 1, Backward = 2 };

struct Bar {
  Day day = 0;
  int endMinute = -1;  // minute of day the bar ends at; -1 for daily and longer bars
  double open = 0, high = 0, low = 0, close = 0;
  int64_t volume = 0;
  double amount = 0;
  double previousClose = NAN;  // close of the bar before in the series; NaN for the first
  double cashDividend = 0;     // daily bars of ex-dividend days
};

struct SeriesRequest {
  int klt = 101;  // 1, 5, 15, 30, 60, 101, 102, 103
  Adjust adjust = Adjust::Forward;
  Day beginDay = INT32_MIN;
  Day endDay = INT32_MAX;
  int limit = 0;  // most recent bars wanted; 0 for all
};

struct Series {
  std::vector<Bar> bars;
  int total = 0;  // bars the whole series holds
};

bool isSupportedKlt(int klt);
// Minute bars reach back this many trading days.
constexpr int kMinuteHistoryDays = 260;

Series buildSeries(const Security& security, const MarketView& view, const SeriesRequest& request);

// Latest daily values in raw prices, as quote snapshots show them; null without any bar.
struct QuoteValues {
  Day day = 0;
  double price = 0, open = 0, high = 0, low = 0, previousClose = 0;
  int64_t volume = 0;
  double amount = 0;
  bool trading = false;  // the view's day is today and its session has begun
};
std::optional<QuoteValues> latestQuote(const MarketView& view);

}  // namespace korvane::sim
