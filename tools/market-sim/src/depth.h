#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "series.h"

namespace korvane::sim {

// One trading session as a view sees it: its day record and minutes (all 240 when it is
// complete, the minutes done and the running one when it is today's).
struct Session {
  DayRecord day;
  std::vector<MinuteBar> minutes;
  double previousClose = 0;  // what its percent axis is measured against (as the quote's)
  bool complete = false;
  int secondsIntoRunning = 0;  // seconds into the running (last) minute of an open session
};

// The latest `count` sessions, oldest first. Before the open of a trading day the latest
// one is the session before, as the services still serve it then.
std::vector<Session> recentSessions(const Security& security, const MarketView& view, int count);

// The 分时 axis: 09:30 (the opening auction print), then one point per trading minute, each
// stamped with the minute it ends (09:31 … 11:30, 13:01 … 15:00): 241 for a complete day.
// The auction takes a fifth of the first minute's volume, so the points add up to the
// day's volume and amount.
struct IntradayPoint {
  int minuteOfDay = 0;
  double open = 0, close = 0, high = 0, low = 0;
  int64_t volume = 0;  // lots in this minute
  double amount = 0;   // yuan in this minute
  double average = 0;  // running average since the open
};
std::vector<IntradayPoint> sessionPoints(const Security& security, const Session& session);

// A trade print. The auction print is stamped 09:25:00 and neutral.
struct Tick {
  int secondOfDay = 0;
  double price = 0;
  int64_t lots = 0;
  char side = 'M';  // 'B' buyer-initiated (外盘), 'S' seller-initiated (内盘), 'M' neutral
};
// Every print of the session so far, oldest first; its lots add up to the session's volume.
std::vector<Tick> sessionTicks(const Security& security, const Session& session);

struct BookLevel {
  double price = 0;
  int64_t lots = 0;
};
// Five levels each side (一 first); empty levels (beyond a price limit, an index, a
// suspended security) are missing.
struct OrderBook {
  std::array<std::optional<BookLevel>, 5> bids, asks;
  int64_t outer = 0, inner = 0;  // 外盘 and 内盘 lots of the session
  std::vector<Tick> ticks;       // the session's prints, oldest first
  double price = 0;
  bool present = false;  // false: no session at all (suspended, not listed yet)
};
OrderBook orderBookAt(const Security& security, const MarketView& view, int64_t nowMs);

std::string formatClock(int secondOfDay);  // "09:25:00"

}  // namespace korvane::sim
