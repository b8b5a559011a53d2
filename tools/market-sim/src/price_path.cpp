/*
 * Generates a security's prices from seeded random numbers, so the same inputs rebuild the same
 * day. extendHistory goes forward day by day: it takes the dividend off the last close, lets
 * generateDay walk the minutes from that reference, folds them into one record with aggregate and
 * carries the close on to the next day. partialMinute cuts a finished minute down to what is
 * visible some seconds into it. The order and number of random draws are part of the result, so
 * adding or moving one changes the prices that follow.
 */
#include "price_path.h"

#include <algorithm>
#include <cmath>

namespace korvane::sim {

namespace {

// This is the SplitMix64 generator: the state advances by a constant and the output is a scrambled
// copy of it, so any seed, even zero, works.
struct Rng {
  uint64_t state;
  uint64_t next() {
    state += 0x9e3779b97f4a7c15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // The top 53 bits fill a double's precision, and the added half keeps the result above zero,
  // which the logarithm in gauss needs.
  double unit() { return (static_cast<double>(next() >> 11) + 0.5) * 0x1.0p-53; }
  // Box-Muller gives two normals per draw; the second is kept for the next call.
  double gauss() {
    if (hasSpare) {
      hasSpare = false;
      return spare;
    }
    const double radius = std::sqrt(-2.0 * std::log(unit()));
    const double angle = 6.283185307179586 * unit();
    spare = radius * std::sin(angle);
    hasSpare = true;
    return radius * std::cos(angle);
  }
  double spare = 0;
  bool hasSpare = false;
};

// Busy open, quiet lunch-time, busier close.
const std::array<double, kMinutesPerSession>& volumeProfile() {
  static const auto profile = [] {
    std::array<double, kMinutesPerSession> p{};
    for (int i = 0; i < kMinutesPerSession; ++i) {
      const double fromOpen = i < 120 ? i : i - 120;
      const double morning = i < 120 ? 1.0 : 0.0;
      const double toClose = kMinutesPerSession - 1 - i;
      // The weight is about 2.1 in the first minute (0.7 + 1.4), sinks towards 0.7, and ends at
      // 1.5 in the last (0.7 + 0.8). The weights scale volume and are not normalised to an average
      // of 1.
      p[static_cast<size_t>(i)] =
          0.7 + 1.4 * morning * std::exp(-fromOpen / 18.0) + 0.8 * std::exp(-toClose / 20.0);
    }
    return p;
  }();
  return profile;
}

}  // namespace

double roundToTick(double price, int decimals) {
  static constexpr double kScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  const double scale =
      decimals >= 0 && decimals <= 6 ? kScales[decimals] : std::pow(10.0, decimals);
  // With 2 decimals, 12.346 becomes 1234.6, then 1235, then 12.35. Exact ties follow the current
  // rounding mode, by default to the even neighbour.
  return std::nearbyint(price * scale) / scale;
}

// Seeds its own generator from the year, so asking about a dividend does not disturb the price
// draws, and every day of a year finds the same payment day. The amount depends on previousClose,
// so callers must pass the raw close of the trading day before.
double cashDividendOn(const Security& security, Day day, double previousClose) {
  if (!security.paysDividends || previousClose <= 0 || day <= security.firstDay) return 0;
  const CivilDate date = civilFromDay(day);
  Rng rng{mixSeed(security.seed, static_cast<uint64_t>(date.year) * 7919)};
  // One ex-dividend day a year, a weekday between mid-June and the end of July.
  const Day exDay = dayFromCivil({date.year, 6, 15}) + static_cast<Day>(rng.next() % 45);
  // The draw gives 15 June plus 0 to 44 days, so 29 July at the latest before a non-trading day
  // moves it on.
  const Day paidOn = isTradingDay(exDay) ? exDay : nextTradingDay(exDay);
  if (paidOn != day) return 0;
  // Cash per ten shares with one decimal, 1 to 3 % of the price.
  const double perTen = std::round(previousClose * 10 * (0.01 + 0.02 * rng.unit()) * 10) / 10;
  // For a close of 10.00 and a draw of 0.5, ten shares pay 2.0, which is 0.20 a share. A very low
  // price can round to no dividend at all.
  return perTen / 10;
}

DayMinutes generateDay(const Security& security, Day day, double referencePrice) {
  Rng rng{mixSeed(security.seed, static_cast<uint64_t>(day))};
  // One factor for the whole day scales both volatility and volume, so lively days also trade
  // more.
  const double dayScale = std::exp(0.3 * rng.gauss());
  // Variances of independent steps add up, so dividing by the square root of the number of minutes
  // gives the full day the intended volatility.
  const double minuteSigma = security.dailyVol * dayScale / std::sqrt(kMinutesPerSession);
  const double logBase = std::log(security.basePrice);
  const double upper = security.limitPct > 0 ? roundToTick(referencePrice * (1 + security.limitPct),
                                                           security.decimals)
                                             : 1e12;
  const double lower = security.limitPct > 0 ? roundToTick(referencePrice * (1 - security.limitPct),
                                                           security.decimals)
                                             : 0;
  const double tick = std::pow(10.0, -security.decimals);
  // The floor is at least one tick, which keeps prices positive and the logarithm below finite
  // when there is no price limit.
  const auto clamp = [&](double p) { return std::clamp(p, std::max(lower, tick), upper); };
  const auto round = [&](double p) { return roundToTick(clamp(p), security.decimals); };

  // Pull slowly back towards the base price so years of history stay plausible.
  double logPrice = std::log(referencePrice);
  // This is the overnight gap, so the first open need not equal the reference price.
  logPrice += 0.3 * security.dailyVol * rng.gauss() - 0.004 * (logPrice - logBase);
  const double logLower = std::log(std::max(lower, tick)), logUpper = std::log(upper);
  logPrice = std::clamp(logPrice, logLower, logUpper);
  double previous = round(std::exp(logPrice));
  const double lotsPerMinute = security.dailyLots / kMinutesPerSession * dayScale;
  const auto& profile = volumeProfile();
  DayMinutes minutes{};
  for (int i = 0; i < kMinutesPerSession; ++i) {
    logPrice += minuteSigma * rng.gauss() - 0.004 / kMinutesPerSession * (logPrice - logBase);
    // Clamping the walk itself, not just the printed price, lets it leave a limit with the next
    // opposite step instead of first working off an overshoot.
    logPrice = std::clamp(logPrice, logLower, logUpper);
    MinuteBar& m = minutes[static_cast<size_t>(i)];
    m.open = previous;
    m.close = round(std::exp(logPrice));
    const double spread = minuteSigma * 0.6;
    // Uniform draws keep years of minutes cheap to rebuild; only the price walk is Gaussian.
    m.high = round(std::max(m.open, m.close) * (1 + spread * 1.6 * rng.unit()));
    // Open and close are already clamped and rounded, and the same steps keep order, so low never
    // ends above them nor high below them.
    m.low = round(std::min(m.open, m.close) * (1 - spread * 1.6 * rng.unit()));
    const double lots = lotsPerMinute * profile[static_cast<size_t>(i)] * (0.55 + 0.9 * rng.unit());
    // The random factor runs from 0.55 to 1.45 around a mean of 1; the minimum of one lot means no
    // minute is without trade.
    m.volume = std::max<int64_t>(1, std::llround(lots));
    const double sharePrice = security.lotPriceForAmount > 0
                                  ? security.lotPriceForAmount
                                  : (m.open + m.high + m.low + m.close) / 4;
    // A lot is 100 shares, so 50 lots at 10.02 make 50100 yuan; the second 100 is for rounding to
    // cents.
    m.amount = std::round(static_cast<double>(m.volume) * 100 * sharePrice * 100) / 100;
    previous = m.close;
  }
  return minutes;
}

// Reads first[0] unconditionally, so count must be at least 1, and the bars must be in time order
// because open comes from the first and close from the last.
MinuteBar aggregate(const MinuteBar* first, size_t count) {
  MinuteBar out = first[0];
  for (size_t i = 1; i < count; ++i) {
    out.high = std::max(out.high, first[i].high);
    out.low = std::min(out.low, first[i].low);
    out.close = first[i].close;
    out.volume += first[i].volume;
    out.amount += first[i].amount;
  }
  out.amount = std::round(out.amount * 100) / 100;
  return out;
}

// Expects seconds from 0 to 60. With open 10.00, high 10.06 and low 9.98, high first, 30 seconds
// gives t = 1.5: halfway from high to low, so the price is 10.02, the high 10.06 and the low still
// 10.00.
MinuteBar partialMinute(const MinuteBar& full, const Security& security, Day day, int index,
                        int seconds) {
  // Within a minute the price runs open → one extreme (at 20 s) → the other (at 40 s) → close,
  // so the minute seen at its end is exactly the full bar.
  Rng rng{mixSeed(security.seed ^ 0xabcdefULL, static_cast<uint64_t>(day) * 256 + index)};
  const bool highFirst = rng.next() & 1;
  const std::array<double, 4> vertex{full.open, highFirst ? full.high : full.low,
                                     highFirst ? full.low : full.high, full.close};
  const double t = seconds / 20.0;
  // The cap keeps second 60 on the last leg, where t = 3 lands exactly on the close.
  const size_t leg = std::min<size_t>(2, static_cast<size_t>(t));
  const double now = vertex[leg] + (vertex[leg + 1] - vertex[leg]) * (t - static_cast<double>(leg));
  MinuteBar out;
  out.open = full.open;
  out.close = roundToTick(now, security.decimals);
  out.high = std::max(full.open, out.close);
  out.low = std::min(full.open, out.close);
  for (size_t i = 1; i <= leg; ++i) {
    out.high = std::max(out.high, vertex[i]);
    out.low = std::min(out.low, vertex[i]);
  }
  const double share = seconds / 60.0;
  out.volume = static_cast<int64_t>(static_cast<double>(full.volume) * share);
  out.amount = std::round(full.amount * share * 100) / 100;
  return out;
}

// Returns the known history itself when there is nothing to add, otherwise a longer copy. Holders
// of the old pointer keep an unchanged history, so they can read it without a lock.
std::shared_ptr<const History> extendHistory(const Security& security,
                                             const std::shared_ptr<const History>& known,
                                             Day untilDay) {
  const Day lastKnown = known && !known->days.empty() ? known->days.back().day : 0;
  const Day stop = std::min(untilDay, security.suspendedFrom);
  Day day = known && !known->days.empty() ? nextTradingDay(lastKnown) : security.firstDay;
  if (day >= stop) return known ? known : std::make_shared<const History>();
  auto grown = std::make_shared<History>(known ? *known : History{});
  double previousClose = grown->days.empty() ? 0 : grown->days.back().close;
  for (; day < stop; day = nextTradingDay(day)) {
    const double cash = cashDividendOn(security, day, previousClose);
    // Only the first day has no earlier close; it starts from the base price.
    const double reference = previousClose > 0 ? previousClose - cash : security.basePrice;
    const DayMinutes minutes = generateDay(security, day, reference);
    const MinuteBar total = aggregate(minutes.data(), minutes.size());
    // The previous close and the dividend are stored so that this day's reference price, and with
    // it its minutes, can be worked out again later.
    grown->days.push_back({day, total.open, total.high, total.low, total.close, total.volume,
                           total.amount, previousClose, cash});
    previousClose = total.close;
  }
  return grown;
}

}  // namespace korvane::sim
