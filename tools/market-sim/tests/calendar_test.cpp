/*
 * Tests the calendar and the simulated clock, which together decide what time the market believes
 * it is. Days are plain integers counted from 1970-01-01, and session times are seconds or minutes
 * of the day in China. The calendar tests pin conversions and session edges, and the clock tests
 * build on them to check the pinned, live and shifted modes. Wall time is passed in as a number,
 * so no result depends on when the tests run.
 */
#include "calendar.h"

#include <gtest/gtest.h>

#include "sim_clock.h"
#include "sim_test_support.h"

namespace korvane::sim {
namespace {

TEST(Calendar, CivilDatesAndWeekdays) {
  struct Case {
    CivilDate date;
    int weekday;
    bool trading;
  };
  // Weekdays count from Sunday as 0, so 1970-01-01 is a Thursday, 4. The last entry lies before
  // the epoch and exercises a negative day number.
  const Case cases[] = {
      {{1970, 1, 1}, 4, true},    {{2024, 2, 29}, 4, true}, {{2026, 12, 15}, 2, true},
      {{2026, 12, 19}, 6, false}, {{2027, 1, 3}, 0, false}, {{1969, 12, 31}, 3, true},
  };
  for (const Case& c : cases) {
    const Day day = dayFromCivil(c.date);
    const CivilDate back = civilFromDay(day);
    EXPECT_EQ(back.year, c.date.year);
    EXPECT_EQ(back.month, c.date.month);
    EXPECT_EQ(back.day, c.date.day);
    EXPECT_EQ(weekday(day), c.weekday) << formatDate(day, '-');
    EXPECT_EQ(isTradingDay(day), c.trading) << formatDate(day, '-');
  }
  // A NUL separator means none at all, giving the compact form.
  EXPECT_EQ(formatDate(dayFromCivil({2026, 3, 1}), '\0'), "20260301");
  // The 11th is a Friday and the 14th a Monday, so both directions must step over the weekend.
  EXPECT_EQ(previousTradingDay(dayFromCivil({2026, 12, 14})), dayFromCivil({2026, 12, 11}));
  EXPECT_EQ(nextTradingDay(dayFromCivil({2026, 12, 11})), dayFromCivil({2026, 12, 14}));
}

TEST(Calendar, ChinaTimeCrossesUtcMidnight) {
  // 2026-12-14 23:30 UTC is 07:30 on the 15th in China.
  const int64_t ms =
      (static_cast<int64_t>(dayFromCivil({2026, 12, 14})) * 86400 + int64_t{23 * 3600 + 30 * 60}) *
      1000;
  EXPECT_EQ(chinaDay(ms), dayFromCivil({2026, 12, 15}));
  EXPECT_EQ(chinaSecondOfDay(ms), 7 * 3600 + 30 * 60);
  EXPECT_EQ(formatChinaTime(ms), "2026-12-15T07:30:00+08:00");
}

TEST(Calendar, SessionProgress) {
  struct Case {
    int hour, minute, second;
    int full, seconds;
    bool open;
  };
  // A session has 240 minutes, 120 on each side of lunch, and the count stands still at 120 from
  // 11:30 to 13:00. Opening moments belong to the session and closing ones do not: 09:30:00 is
  // open, 11:30:00 and 15:00:00 are closed.
  const Case cases[] = {
      {9, 29, 59, 0, 0, false},    {9, 30, 0, 0, 0, true},      {9, 34, 30, 4, 30, true},
      {11, 29, 59, 119, 59, true}, {11, 30, 0, 120, 0, false},  {12, 59, 0, 120, 0, false},
      {13, 0, 1, 120, 1, true},    {14, 59, 59, 239, 59, true}, {15, 0, 0, 240, 0, false},
  };
  for (const Case& c : cases) {
    const int second = c.hour * 3600 + c.minute * 60 + c.second;
    const SessionProgress p = sessionProgress(second);
    EXPECT_EQ(p.fullMinutes, c.full) << c.hour << ":" << c.minute;
    EXPECT_EQ(p.secondsIntoMinute, c.seconds) << c.hour << ":" << c.minute;
    EXPECT_EQ(isSessionOpen(second), c.open) << c.hour << ":" << c.minute;
  }
  // Results are minutes after midnight: 570 is 09:30 and 689 is 11:29. Minute 120 jumps over lunch
  // to 780, which is 13:00.
  EXPECT_EQ(sessionMinuteStart(0), 570);
  EXPECT_EQ(sessionMinuteStart(119), 689);
  EXPECT_EQ(sessionMinuteStart(120), 780);
}

TEST(SimClock, ParsesTheClockOption) {
  const int64_t wall = chinaMs(2026, 12, 15, 20, 0);
  const auto pinned = parseClockOption("2026-12-15T10:30:00+08:00", wall);
  ASSERT_TRUE(pinned);
  EXPECT_TRUE(pinned->pinned);
  // Five more seconds of wall time leave a pinned clock where it is.
  EXPECT_EQ(simNowMs(*pinned, wall + 5000), chinaMs(2026, 12, 15, 10, 30));
  const auto utc = parseClockOption("2026-12-15T02:30:00Z", wall);
  ASSERT_TRUE(utc);
  EXPECT_EQ(utc->pinnedMs, chinaMs(2026, 12, 15, 10, 30));
  const auto live = parseClockOption("now", wall);
  ASSERT_TRUE(live);
  EXPECT_EQ(simNowMs(*live, wall), wall);
  // A plain word, a space with no offset, month 13, and an offset lacking its colon must all be
  // refused.
  for (const char* bad :
       {"tomorrow", "2026-12-15 10:30:00", "2026-13-01T00:00:00Z", "2026-12-15T10:30:00+0800"}) {
    EXPECT_FALSE(parseClockOption(bad, wall)) << bad;
  }
}

TEST(SimClock, ShiftLandsInARunningSession) {
  const int64_t walls[] = {
      chinaMs(2026, 12, 15, 10, 0),   // open: no shift
      chinaMs(2026, 12, 15, 9, 35),   // open but young
      chinaMs(2026, 12, 15, 11, 29),  // open but about to close
      chinaMs(2026, 12, 15, 14, 45),  // afternoon, about to close
      chinaMs(2026, 12, 15, 12, 0),   // lunch
      chinaMs(2026, 12, 15, 20, 0),   // evening
      chinaMs(2026, 12, 15, 8, 0),    // before the open
      chinaMs(2026, 12, 19, 12, 0),   // Saturday
  };
  for (const int64_t wall : walls) {
    const auto clock = parseClockOption("shift", wall);
    ASSERT_TRUE(clock);
    const int64_t now = simNowMs(*clock, wall);
    // Shifting goes backwards only, so the simulated time does not run ahead of the wall clock.
    EXPECT_LE(now, wall);
    EXPECT_TRUE(isTradingDay(chinaDay(now))) << formatChinaTime(now);
    EXPECT_TRUE(isSessionOpen(chinaSecondOfDay(now))) << formatChinaTime(now);
    // The market must still be open 55 minutes later and already open 29 minutes earlier. A wall
    // time of 10:00 meets both (10:55 and 09:31) and stays put; 09:35 fails the second, as 09:06
    // is before the open.
    EXPECT_TRUE(isSessionOpen(chinaSecondOfDay(now + int64_t{55} * 60 * 1000)))
        << formatChinaTime(now);
    EXPECT_TRUE(isSessionOpen(chinaSecondOfDay(now - int64_t{29} * 60 * 1000)))
        << formatChinaTime(now);
  }
  EXPECT_EQ(shiftIntoSessionMs(walls[0]), 0);
}

}  // namespace
}  // namespace korvane::sim
