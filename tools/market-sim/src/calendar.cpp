/*
 * Converts between dates, day numbers counted from 1970-01-01 and epoch milliseconds, and places a
 * time of day within the two trading sessions. Times are shifted to China time before being split
 * into a day and a second of that day, and the trading-day functions step over weekends.
 */
#include "calendar.h"

#include <cstdio>

namespace korvane::sim {

// Howard Hinnant's civil-calendar algorithms.
Day dayFromCivil(CivilDate date) {
  // Years are counted from March, so a leap day falls at the end. 1970-01-01 becomes year 1969
  // with era 4, yoe 369 and doy 306, and the result is day 0.
  const int y = date.year - (date.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (date.month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + date.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate civilFromDay(Day day) {
  const int z = day + 719468;
  const int era = (z >= 0 ? z : z - 146096) / 146097;
  const int doe = z - era * 146097;
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  const int d = doy - (153 * mp + 2) / 5 + 1;
  const int m = mp < 10 ? mp + 3 : mp - 9;
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

// Sunday is 0. Day 0 gives 11 % 7 = 4, a Thursday, and adding 11 keeps the sum positive for days
// before 1970.
int weekday(Day day) { return ((day % 7) + 11) % 7; }

// Holidays are not modelled: every weekday trades.
bool isTradingDay(Day day) {
  const int w = weekday(day);
  return w >= 1 && w <= 5;
}

Day previousTradingDay(Day day) {
  do {
    --day;
  } while (!isTradingDay(day));
  return day;
}

Day nextTradingDay(Day day) {
  do {
    ++day;
  } while (!isTradingDay(day));
  return day;
}

Day tradingDaysBack(Day day, int count) {
  // With a count of 0 the day comes back unchanged, even if it is a weekend.
  for (int i = 0; i < count; ++i) day = previousTradingDay(day);
  return day;
}

namespace {
// Rounds down where plain division rounds towards zero, so one millisecond before midnight of day
// 0 belongs to day -1.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

Day chinaDay(int64_t epochMs) {
  return static_cast<Day>(floorDiv(epochMs + kChinaOffsetMs, 86400000));
}

int chinaSecondOfDay(int64_t epochMs) {
  const int64_t local = epochMs + kChinaOffsetMs;
  return static_cast<int>((local - floorDiv(local, 86400000) * 86400000) / 1000);
}

int64_t epochMsOfChina(Day day, int secondOfDay) {
  return static_cast<int64_t>(day) * 86400000 + static_cast<int64_t>(secondOfDay) * 1000 -
         kChinaOffsetMs;
}

// Minute 119 starts at 689, which is 11:29, and minute 120 at 780, which is 13:00, so the lunch
// break takes up no index.
int sessionMinuteStart(int index) { return index < 120 ? 570 + index : 780 + (index - 120); }

SessionProgress sessionProgress(int secondOfDay) {
  constexpr int kMorningOpen = 570 * 60, kMorningClose = 690 * 60;
  constexpr int kAfternoonOpen = 780 * 60, kAfternoonClose = 900 * 60;
  if (secondOfDay < kMorningOpen) return {0, 0};
  if (secondOfDay < kMorningClose) {
    const int s = secondOfDay - kMorningOpen;
    // Full minutes and the seconds into the current one: 09:31:05 is 65 seconds after the open and
    // gives {1, 5}.
    return {s / 60, s % 60};
  }
  if (secondOfDay < kAfternoonOpen) return {120, 0};
  if (secondOfDay < kAfternoonClose) {
    const int s = secondOfDay - kAfternoonOpen;
    return {120 + s / 60, s % 60};
  }
  return {kMinutesPerSession, 0};
}

bool isSessionOpen(int secondOfDay) {
  // Closing times are exclusive: at 11:30:00 and 15:00:00 the session is already shut.
  return (secondOfDay >= 570 * 60 && secondOfDay < 690 * 60) ||
         (secondOfDay >= 780 * 60 && secondOfDay < 900 * 60);
}

std::string formatDate(Day day, char separator) {
  const CivilDate c = civilFromDay(day);
  char buf[48];
  if (separator == '\0') {
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", c.year, c.month, c.day);
  } else {
    std::snprintf(buf, sizeof buf, "%04d%c%02d%c%02d", c.year, separator, c.month, separator,
                  c.day);
  }
  return buf;
}

std::string formatMinute(int minuteOfDay) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
  return buf;
}

}  // namespace korvane::sim
