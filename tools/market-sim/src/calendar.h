#pragma once

#include <cstdint>
#include <string>

namespace korvane::sim {

// Dates are whole days since 1970-01-01 in China time (UTC+8, no daylight saving);
// times of day are seconds after China midnight.
using Day = int32_t;

constexpr int64_t kChinaOffsetMs = 8LL * 3600 * 1000;
constexpr int kMinutesPerSession = 240;  // 09:30-11:30 and 13:00-15:00

struct CivilDate {
  int year = 1970;
  int month = 1;
  int day = 1;
};

Day dayFromCivil(CivilDate date);
CivilDate civilFromDay(Day day);
int weekday(Day day);  // 0 Sunday .. 6 Saturday
bool isTradingDay(Day day);
Day previousTradingDay(Day day);  // strictly before
Day nextTradingDay(Day day);      // strictly after
// The trading day `count` trading days before `day` (a trading day itself).
Day tradingDaysBack(Day day, int count);

Day chinaDay(int64_t epochMs);
int chinaSecondOfDay(int64_t epochMs);
int64_t epochMsOfChina(Day day, int secondOfDay);

// Minute of day (after China midnight) at which trading minute `index` (0..239) begins.
int sessionMinuteStart(int index);

// How far a trading day has progressed at a time of day: whole trading minutes done,
// and seconds into the minute that is running (0 when none is).
struct SessionProgress {
  int fullMinutes = 0;
  int secondsIntoMinute = 0;
};
SessionProgress sessionProgress(int secondOfDay);
bool isSessionOpen(int secondOfDay);

std::string formatDate(Day day, char separator);  // "2026-12-15" or "20261215" with '\0'
std::string formatMinute(int minuteOfDay);        // "09:35"

}  // namespace korvane::sim
