#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "calendar.h"
#include "universe.h"

namespace korvane::sim {

struct MinuteBar {
  double open = 0, high = 0, low = 0, close = 0;
  int64_t volume = 0;  // lots
  double amount = 0;   // yuan
};

using DayMinutes = std::array<MinuteBar, kMinutesPerSession>;

// One complete trading day in raw (unadjusted) prices.
struct DayRecord {
  Day day = 0;
  double open = 0, high = 0, low = 0, close = 0;
  int64_t volume = 0;
  double amount = 0;
  double previousClose = 0;  // raw close of the trading day before (0 on the first day)
  double cashDividend = 0;   // per share, paid on this day (ex-dividend day); 0 for none
};

// The raw intraday path of one day. The day depends only on the security, the date and the
// reference price it opens from, so any day can be rebuilt on its own.
DayMinutes generateDay(const Security& security, Day day, double referencePrice);

// Dividend paid on `day` for a close of `previousClose` (0 for none); part of the path.
double cashDividendOn(const Security& security, Day day, double previousClose);

MinuteBar aggregate(const MinuteBar* first, size_t count);

// The current minute seen `seconds` into it: open, the extremes met so far and the price now.
MinuteBar partialMinute(const MinuteBar& full, const Security& security, Day day, int index,
                        int seconds);

double roundToTick(double price, int decimals);

// Complete days of one security, from its first day up to (not including) `untilDay`.
struct History {
  std::vector<DayRecord> days;
};

// Extends a history by the days before `untilDay` that it does not hold yet.
std::shared_ptr<const History> extendHistory(const Security& security,
                                             const std::shared_ptr<const History>& known,
                                             Day untilDay);

}  // namespace korvane::sim
