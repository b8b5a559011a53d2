/*
 * Turns minute bars into finer market detail: the points of an intraday chart, individual trade
 * prints and a five-level order book. A view is first cut into sessions, each with its minutes and
 * the state of the running one, and the points and prints are derived from such a session. The
 * book is built on the prints of the latest session, whose last side decides where the best bid
 * lies. Nothing is stored between calls, so the same inputs give the same prints and queues.
 */
#include "depth.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace korvane::sim {

namespace {

constexpr int kAuctionSecond = 9 * 3600 + 25 * 60;
constexpr int kTicksPerMinute = 4;
constexpr int kTickSeconds[kTicksPerMinute] = {3, 18, 33, 48};

// The opening auction's share of the first minute.
int64_t auctionLots(const MinuteBar& first) { return first.volume / 5; }

// The same share of the amount as auctionLots takes of the volume. With 1003 lots the auction gets
// 200, so the amount is scaled by 200/1003 and the average price stays the same. The check avoids
// dividing by zero in a minute without trades.
double auctionAmount(const MinuteBar& first) {
  return first.volume > 0 ? first.amount * static_cast<double>(auctionLots(first)) /
                                static_cast<double>(first.volume)
                          : 0;
}

Session sessionOf(const Security& security, const MarketView& view, const DayRecord& day) {
  Session s;
  s.day = day;
  s.minutes = dayMinutes(security, view, day);
  // The dividend is taken off, so a drop caused only by the payout doesn't count as a loss. A day
  // without a previous close is measured from its own open.
  s.previousClose = day.previousClose > 0 ? day.previousClose - day.cashDividend : day.open;
  const bool running = view.today && view.today->day == day.day;
  // Any day but the view's today is complete; today is so once all 240 minutes are done.
  s.complete = !running || view.fullMinutes >= kMinutesPerSession;
  s.secondsIntoRunning = running && !s.complete ? view.secondsIntoMinute : 0;
  return s;
}

}  // namespace

// Collects newest first, starting with today if there is one, then walks the list backwards to
// return oldest first. Today counts towards `count`. The pointers refer into the view and are used
// only within this call.
std::vector<Session> recentSessions(const Security& security, const MarketView& view, int count) {
  std::vector<const DayRecord*> days;
  if (view.today) days.push_back(&*view.today);
  const auto& history = view.history->days;
  for (auto it = history.rbegin(); it != history.rend() && days.size() < static_cast<size_t>(count);
       ++it) {
    days.push_back(&*it);
  }
  std::vector<Session> sessions;
  for (auto it = days.rbegin(); it != days.rend(); ++it) {
    sessions.push_back(sessionOf(security, view, **it));
  }
  return sessions;
}

std::vector<IntradayPoint> sessionPoints(const Security& security, const Session& session) {
  std::vector<IntradayPoint> points;
  if (session.minutes.empty()) return points;
  const bool index = security.kind == Kind::Index;
  int64_t lots = 0;
  double amount = 0, weighted = 0;
  const auto add = [&](int minuteOfDay, const MinuteBar& m, int64_t volume, double yuan) {
    lots += volume;
    amount += yuan;
    weighted += m.close * static_cast<double>(volume);
    // An index averages its closes weighted by volume. Other securities divide yuan by shares, at
    // 100 shares a lot. Before any volume the close stands in, which avoids a division by zero.
    const double average = lots <= 0 ? m.close
                           : index   ? weighted / static_cast<double>(lots)
                                     : amount / (static_cast<double>(lots) * 100);
    points.push_back(
        {minuteOfDay, m.open, m.close, m.high, m.low, volume, yuan, roundToTick(average, 3)});
  };
  const MinuteBar& first = session.minutes.front();
  const MinuteBar auction{first.open, first.open, first.open, first.open, 0, 0};
  add(9 * 60 + 30, auction, auctionLots(first), auctionAmount(first));
  for (size_t i = 0; i < session.minutes.size(); ++i) {
    MinuteBar m = session.minutes[i];
    int64_t volume = m.volume;
    double yuan = m.amount;
    // The auction's part has its own point at 09:30, so it comes off here to keep the sums equal
    // to the day's totals.
    if (i == 0) {
      volume -= auctionLots(first);
      yuan -= auctionAmount(first);
    }
    add(sessionMinuteStart(static_cast<int>(i)) + 1, m, volume, yuan);
  }
  return points;
}

namespace {

// The prices a minute's prints run through: open, one extreme, the other, close.
std::array<double, kTicksPerMinute> tickPrices(const MinuteBar& m) {
  // A rising minute dips before it climbs, a falling one peaks first. Open 10.0, low 9.9, high
  // 10.3 and close 10.2 give 10.0, 9.9, 10.3, 10.2.
  const bool rising = m.close >= m.open;
  return {m.open, rising ? m.low : m.high, rising ? m.high : m.low, m.close};
}

}  // namespace

std::vector<Tick> sessionTicks(const Security& security, const Session& session) {
  std::vector<Tick> ticks;
  if (session.minutes.empty() || security.kind == Kind::Index) return ticks;
  const MinuteBar& first = session.minutes.front();
  ticks.push_back({kAuctionSecond, first.open, auctionLots(first), 'M'});
  double lastPrice = first.open;
  // Used until a price differs from the one before it, as the first print after the auction
  // repeats the opening price.
  char lastSide = first.close >= first.open ? 'B' : 'S';
  const size_t count = session.minutes.size();
  for (size_t i = 0; i < count; ++i) {
    const MinuteBar& m = session.minutes[i];
    const bool running = i + 1 == count && !session.complete;
    int prints = kTicksPerMinute;
    if (running) {
      // Only prints whose second has passed exist yet: 20 seconds in, those at 3 and 18 count, so
      // 2.
      prints =
          static_cast<int>(std::count_if(std::begin(kTickSeconds), std::end(kTickSeconds),
                                         [&](int s) { return s < session.secondsIntoRunning; }));
    }
    const int64_t lots = m.volume - (i == 0 ? auctionLots(first) : 0);
    if (prints == 0 || lots <= 0) continue;
    const auto prices = tickPrices(m);
    const int start = sessionMinuteStart(static_cast<int>(i)) * 60;
    for (int k = 0; k < prints; ++k) {
      // The running minute's latest print is the price now.
      const double price = k + 1 == prints ? m.close : prices[static_cast<size_t>(k)];
      // The last print takes the remainder, so no lots are lost to rounding: 10 lots over 4 prints
      // become 2, 2, 2 and 4.
      const int64_t share = k + 1 == prints ? lots - lots / prints * (prints - 1) : lots / prints;
      if (share <= 0) continue;
      // A higher price than the last print means a buy, a lower one a sell; an unchanged price
      // keeps the previous side.
      const char side = price > lastPrice ? 'B' : price < lastPrice ? 'S' : lastSide;
      ticks.push_back({start + kTickSeconds[k], price, share, side});
      lastPrice = price;
      lastSide = side;
    }
  }
  return ticks;
}

OrderBook orderBookAt(const Security& security, const MarketView& view, int64_t nowMs) {
  OrderBook book;
  const std::vector<Session> sessions = recentSessions(security, view, 1);
  if (sessions.empty() || chinaDay(nowMs) >= security.suspendedFrom) return book;
  const Session& session = sessions.back();
  book.present = true;
  book.price = session.minutes.empty() ? session.day.close : session.minutes.back().close;
  book.ticks = sessionTicks(security, session);
  for (const Tick& t : book.ticks) {
    if (t.side == 'B') book.outer += t.lots;
    if (t.side == 'S') book.inner += t.lots;
  }
  // An index keeps its price but has no ticks, so both totals are 0 and the levels stay empty.
  if (security.kind == Kind::Index) return book;
  const int d = security.decimals;
  const double tick = std::pow(10.0, -d);
  const double previous = session.previousClose;
  // Without a limit, 1e12 and one tick act as bounds that leave the levels open. At 10% and a
  // previous close of 10.03 the bounds are 11.03 and 9.03.
  const double upper =
      security.limitPct > 0 ? roundToTick(previous * (1 + security.limitPct), d) : 1e12;
  const double lower =
      security.limitPct > 0 ? roundToTick(previous * (1 - security.limitPct), d) : tick;
  const bool lastBuy = !book.ticks.empty() && book.ticks.back().side == 'B';
  // After a buy the price is the best ask, so the best bid is a tick lower; otherwise the price is
  // the best bid itself.
  const double bestBid = roundToTick(lastBuy ? book.price - tick : book.price, d);
  // The queue changes every few seconds, seeded by the security and the moment.
  const uint64_t moment = static_cast<uint64_t>(nowMs / 3000);
  // side * 5 + level runs from 0 to 9, below the factor 16, so no two levels or moments share a
  // seed input. The result is at least 1 lot and at most a 400th of the daily lots, or 10 if that
  // is more.
  const auto lotsAt = [&](int side, int level) {
    return static_cast<int64_t>(
        1 + mixSeed(security.seed, moment * 16 + static_cast<uint64_t>(side * 5 + level)) %
                static_cast<uint64_t>(std::max(10.0, security.dailyLots / 400)));
  };
  for (int level = 0; level < 5; ++level) {
    const double bid = roundToTick(bestBid - tick * level, d);
    const double ask = roundToTick(bestBid + tick * (level + 1), d);
    // The half tick of slack keeps a level lying exactly on the limit despite floating-point
    // error.
    if (bid >= lower - tick / 2 && bid > 0) book.bids[level] = BookLevel{bid, lotsAt(0, level)};
    if (ask <= upper + tick / 2) book.asks[level] = BookLevel{ask, lotsAt(1, level)};
  }
  return book;
}

std::string formatClock(int secondOfDay) {
  char time[16];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d", secondOfDay / 3600, secondOfDay / 60 % 60,
                secondOfDay % 60);
  return time;
}

}  // namespace korvane::sim
