/*
 * Builds what a client may see of a security at a given moment: its complete days, the running day
 * and the candle series made from them. viewAt comes first; it extends the shared history in the
 * cache, hides days at or after the current one and adds a record for today once trading has
 * begun. buildSeries, dayMinutes and latestQuote then work from that view. Daily figures come from
 * the stored records, while minutes are regenerated on demand and kept in the security's slot for
 * reuse. The cache and each slot have their own mutex, and views hold shared pointers, so later
 * growth of the history does not change a view already handed out.
 */
#include "series.h"

#include <algorithm>

namespace korvane::sim {

namespace {
// Declared ahead because viewAt needs it, while the definition follows further down with the
// minute cache it uses.
std::vector<MinuteBar> minutesUpTo(const Security& security, HistorySlot& slot,
                                   const DayRecord& day, int fullMinutes, int secondsIntoMinute);
}  // namespace

MarketView viewAt(HistoryCache& cache, const Security& security, int64_t nowMs) {
  const Day today = chinaDay(nowMs);
  MarketView view;
  std::shared_ptr<HistorySlot> slot;
  {
    // The cache-wide lock covers only finding or creating the slot. The slow building of history
    // runs under the slot's own lock, so other securities do not have to wait for it.
    std::lock_guard lock(cache.mutex);
    auto& entry = cache.bySecid[security.secid];
    if (!entry) entry = std::make_shared<HistorySlot>();
    slot = entry;
  }
  {
    std::lock_guard lock(slot->mutex);
    const auto& known = slot->history;
    // The history is current when it reaches the trading day before today. For a suspended
    // security this stays true for good, but extendHistory then just returns the same history.
    if (!known || known->days.empty() || known->days.back().day < previousTradingDay(today)) {
      slot->history = extendHistory(security, known, today);
    }
    view.history = slot->history;
  }
  view.slot = slot;
  // A history built for a later clock holds days this view must not see.
  const auto& days = view.history->days;
  // The cached history only grows, so after the clock is set back it can be too long. The shorter
  // copy belongs to this view alone and leaves the cache as it is.
  if (!days.empty() && days.back().day >= today) {
    auto trimmed = std::make_shared<History>();
    for (const DayRecord& d : days) {
      if (d.day < today) trimmed->days.push_back(d);
    }
    view.history = trimmed;
  }
  const SessionProgress progress = sessionProgress(chinaSecondOfDay(nowMs));
  const bool started = progress.fullMinutes > 0 || progress.secondsIntoMinute > 0;
  // Without a running session the view has no record for today, and readers fall back to the last
  // complete day.
  if (!isTradingDay(today) || !started || today < security.firstDay ||
      today >= security.suspendedFrom)
    return view;
  view.fullMinutes = progress.fullMinutes;
  view.secondsIntoMinute = progress.secondsIntoMinute;
  const auto& known = view.history->days;
  const double previousClose = known.empty() ? 0 : known.back().close;
  const double cash = cashDividendOn(security, today, previousClose);
  // The previous close and dividend must be in the record before the minutes are requested,
  // because cachedDay computes the day's reference price from them.
  DayRecord record{today, 0, 0, 0, 0, 0, 0, previousClose, cash};
  const std::vector<MinuteBar> minutes =
      minutesUpTo(security, *slot, record, view.fullMinutes, view.secondsIntoMinute);
  // The started test above guarantees at least one full or partial minute, which aggregate
  // requires.
  const MinuteBar total = aggregate(minutes.data(), minutes.size());
  record.open = total.open;
  record.high = total.high;
  record.low = total.low;
  record.close = total.close;
  record.volume = total.volume;
  record.amount = total.amount;
  view.today = record;
  return view;
}

namespace {

constexpr size_t kRecentDays = 16;

// The day is generated without holding the lock. Two threads may therefore build the same day at
// once, which costs time but does no harm, since both get identical minutes.
std::shared_ptr<const DayMinutes> cachedDay(const Security& security, HistorySlot& slot,
                                            const DayRecord& day) {
  {
    std::lock_guard lock(slot.mutex);
    const auto it = slot.recentDays.find(day.day);
    if (it != slot.recentDays.end()) return it->second;
  }
  // This must be the same formula as in extendHistory; otherwise the regenerated minutes would no
  // longer add up to the stored daily record.
  const double reference =
      day.previousClose > 0 ? day.previousClose - day.cashDividend : security.basePrice;
  auto built = std::make_shared<const DayMinutes>(generateDay(security, day.day, reference));
  std::lock_guard lock(slot.mutex);
  slot.recentDays[day.day] = built;
  // Erasing drops just the map's reference. Callers hold a shared pointer, so a day stays valid
  // for them even if it is the one removed.
  if (slot.recentDays.size() > kRecentDays) slot.recentDays.erase(slot.recentDays.begin());
  return built;
}

// Returns a copy, since the cached day is shared and constant.
std::vector<MinuteBar> minutesUpTo(const Security& security, HistorySlot& slot,
                                   const DayRecord& day, int fullMinutes, int secondsIntoMinute) {
  const std::shared_ptr<const DayMinutes> path = cachedDay(security, slot, day);
  const DayMinutes& all = *path;
  const size_t done = static_cast<size_t>(fullMinutes);
  std::vector<MinuteBar> out(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(done));
  // Once all minutes are complete there is no next one to cut, so the size test prevents reading
  // past the end.
  if (secondsIntoMinute > 0 && done < all.size()) {
    out.push_back(partialMinute(all[done], security, day.day, fullMinutes, secondsIntoMinute));
  }
  return out;
}

}  // namespace

// The record must carry its real previous close and dividend, not just the date. Today's record
// gives the minutes seen so far, any other a full session.
std::vector<MinuteBar> dayMinutes(const Security& security, const MarketView& view,
                                  const DayRecord& day) {
  if (view.today && view.today->day == day.day)
    return minutesUpTo(security, *view.slot, day, view.fullMinutes, view.secondsIntoMinute);
  return minutesUpTo(security, *view.slot, day, kMinutesPerSession, 0);
}

// Values up to 60 are minutes per bar; 101, 102 and 103 mean days, weeks and months. buildSeries
// does not check this itself, so klt should pass here first; minuteBars divides by it.
bool isSupportedKlt(int klt) {
  switch (klt) {
    case 1:
    case 5:
    case 15:
    case 30:
    case 60:
    case 101:
    case 102:
    case 103:
      return true;
    default:
      return false;
  }
}

namespace {

struct Event {
  Day day;
  double factor;
};

std::vector<Event> dividendEvents(const MarketView& view) {
  std::vector<Event> events;
  const auto add = [&](const DayRecord& d) {
    // A close of 10.00 with 0.20 paid gives 0.98, the ratio by which the dividend lowers the
    // reference price.
    if (d.cashDividend > 0 && d.previousClose > 0)
      events.push_back({d.day, (d.previousClose - d.cashDividend) / d.previousClose});
  };
  for (const DayRecord& d : view.history->days) add(d);
  if (view.today) add(*view.today);
  return events;
}

// Forward adjustment multiplies in the events after the day, so the newest prices stay raw;
// backward adjustment divides by the events up to and including it, so the oldest stay raw. With a
// factor of 0.98, a close of 10.00 before the event becomes 9.80 forward, while 9.80 on the event
// day becomes 10.00 backward.
double multiplier(const std::vector<Event>& events, Adjust adjust, Day day) {
  double m = 1;
  for (const Event& e : events) {
    if (adjust == Adjust::Forward && e.day > day) m *= e.factor;
    if (adjust == Adjust::Backward && e.day <= day) m /= e.factor;
  }
  return m;
}

// Only prices are scaled; volume and amount remain as traded. previousClose is left for
// buildSeries, which knows the neighbouring bar.
Bar adjusted(const MinuteBar& m, double factor, int decimals, Day day, int endMinute) {
  Bar b;
  b.day = day;
  b.endMinute = endMinute;
  b.open = roundToTick(m.open * factor, decimals);
  b.high = roundToTick(m.high * factor, decimals);
  b.low = roundToTick(m.low * factor, decimals);
  b.close = roundToTick(m.close * factor, decimals);
  b.volume = m.volume;
  b.amount = m.amount;
  return b;
}

MinuteBar asMinute(const DayRecord& d) {
  return {d.open, d.high, d.low, d.close, d.volume, d.amount};
}

// The pointers lead into the view, so it must outlive them. Today comes last, which keeps the days
// in rising order.
std::vector<const DayRecord*> allDays(const MarketView& view) {
  std::vector<const DayRecord*> days;
  days.reserve(view.history->days.size() + 1);
  for (const DayRecord& d : view.history->days) days.push_back(&d);
  if (view.today) days.push_back(&*view.today);
  return days;
}

// Daily bars from the `first`-th trading day on (all of them for weeks and months).
std::vector<Bar> dailyBars(const Security& security, const std::vector<const DayRecord*>& days,
                           size_t first, const std::vector<Event>& events, Adjust adjust) {
  std::vector<Bar> bars;
  // The caller must keep first within days.size(), as the unsigned subtraction would wrap around
  // otherwise.
  bars.reserve(days.size() - first);
  for (size_t i = first; i < days.size(); ++i) {
    const DayRecord* d = days[i];
    Bar b =
        adjusted(asMinute(*d), multiplier(events, adjust, d->day), security.decimals, d->day, -1);
    b.cashDividend = d->cashDividend;
    bars.push_back(b);
  }
  return bars;
}

int periodKey(int klt, Day day) {
  // With Monday counted as 1, a Wednesday is 3, (3 + 6) % 7 is 2, and two days back is Monday.
  if (klt == 102) return day - (weekday(day) + 6) % 7;  // Monday of its week
  const CivilDate c = civilFromDay(day);
  // December 2026 gives 24324 and January 2027 gives 24325, so neighbouring months differ across
  // the turn of the year too.
  return c.year * 12 + c.month;
}

// Weeks and months carry the date of their last trading day.
std::vector<Bar> groupedBars(const std::vector<Bar>& daily, int klt) {
  std::vector<Bar> out;
  int currentKey = 0;
  for (const Bar& d : daily) {
    const int key = periodKey(klt, d.day);
    if (out.empty() || key != currentKey) {
      Bar b = d;
      // A dividend belongs to a single day, so weeks and months report none.
      b.cashDividend = 0;
      out.push_back(b);
      currentKey = key;
      continue;
    }
    Bar& b = out.back();
    b.day = d.day;
    b.high = std::max(b.high, d.high);
    b.low = std::min(b.low, d.low);
    b.close = d.close;
    b.volume += d.volume;
    b.amount = std::round((b.amount + d.amount) * 100) / 100;
  }
  return out;
}

void appendMinuteBars(const Security& security, const MarketView& view, const DayRecord& day,
                      double factor, int klt, std::vector<Bar>& out) {
  const std::vector<MinuteBar> minutes = dayMinutes(security, view, day);
  const size_t size = static_cast<size_t>(klt);
  for (size_t start = 0; start < minutes.size(); start += size) {
    const size_t count = std::min(size, minutes.size() - start);
    // The label is taken from the planned end of the bar even if it is still filling. With
    // 5-minute bars and 7 minutes so far, the second bar holds two minutes but carries the end
    // time of the tenth.
    const int lastIndex = static_cast<int>(start + size) - 1;
    out.push_back(adjusted(aggregate(&minutes[start], count), factor, security.decimals, day.day,
                           sessionMinuteStart(lastIndex) + 1));
  }
}

// Expects klt to be a minute length. Minutes are costly to rebuild, so only the days needed are
// generated, newest first, and total is calculated from the size of the window instead of by
// counting bars.
std::vector<Bar> minuteBars(const Security& security, const MarketView& view,
                            const std::vector<Event>& events, const SeriesRequest& request,
                            int& total) {
  const std::vector<const DayRecord*> days = allDays(view);
  const size_t window = std::min(days.size(), static_cast<size_t>(kMinuteHistoryDays));
  const size_t firstInWindow = days.size() - window;
  const int perDay = kMinutesPerSession / request.klt;
  total = static_cast<int>(window) * perDay;
  // Walk back from the end day, one day at a time, until enough bars are there (plus the bar
  // before the first, whose close the change columns need).
  std::vector<std::vector<Bar>> perDayBars;
  size_t collected = 0;
  const size_t wanted = request.limit > 0 ? static_cast<size_t>(request.limit) + 1 : SIZE_MAX;
  for (size_t i = days.size(); i > firstInWindow && collected < wanted; --i) {
    const DayRecord& d = *days[i - 1];
    // Days after the end are passed over before any minutes are built for them.
    if (d.day > request.endDay) continue;
    if (d.day < request.beginDay && collected > 0) break;
    std::vector<Bar> bars;
    // All bars of a day share one factor, since a dividend takes effect before the open.
    appendMinuteBars(security, view, d, multiplier(events, request.adjust, d.day), request.klt,
                     bars);
    collected += bars.size();
    perDayBars.push_back(std::move(bars));
  }
  std::vector<Bar> out;
  // The days were collected newest first, so reading them in reverse restores rising time order;
  // within a day the bars are already in order.
  for (auto it = perDayBars.rbegin(); it != perDayBars.rend(); ++it)
    out.insert(out.end(), it->begin(), it->end());
  return out;
}

}  // namespace

// Bars are built with some surplus, linked to their predecessors, and only then cut to the
// requested range and limit. Changing that order would cost the first returned bar its previous
// close.
Series buildSeries(const Security& security, const MarketView& view, const SeriesRequest& request) {
  const std::vector<Event> events =
      request.adjust == Adjust::None ? std::vector<Event>{} : dividendEvents(view);
  Series series;
  std::vector<Bar> bars;
  if (request.klt >= 101) {
    const std::vector<const DayRecord*> days = allDays(view);
    size_t first = 0;
    if (request.klt == 101 && request.limit > 0) {
      // Only the window (and the day before it, for the change columns) needs adjusting.
      size_t last = days.size();
      while (last > 0 && days[last - 1]->day > request.endDay) --last;
      // With 500 days up to the end day and a limit of 100, first is 399: one day for the link and
      // 100 to return. Events still come from the whole view, so the shorter window does not alter
      // the adjustment.
      first = last > static_cast<size_t>(request.limit) + 1 ? last - request.limit - 1 : 0;
    }
    bars = dailyBars(security, days, first, events, request.adjust);
    // Grouping follows adjustment, so a week with a dividend in it compares highs and lows on one
    // price scale.
    if (request.klt != 101) bars = groupedBars(bars, request.klt);
    // The total describes what is available before the range and limit are applied.
    series.total =
        request.klt == 101 ? static_cast<int>(days.size()) : static_cast<int>(bars.size());
  } else {
    bars = minuteBars(security, view, events, request, series.total);
  }
  for (size_t i = 1; i < bars.size(); ++i) bars[i].previousClose = bars[i - 1].close;
  const auto inRange = [&](const Bar& b) {
    // Both ends are inclusive. Weeks and months are judged by their last trading day, so one that
    // ends after endDay is left out entirely.
    return b.day >= request.beginDay && b.day <= request.endDay;
  };
  std::vector<Bar> selected;
  for (const Bar& b : bars) {
    if (inRange(b)) selected.push_back(b);
  }
  if (request.limit > 0 && selected.size() > static_cast<size_t>(request.limit)) {
    // Bars are dropped from the front, so the newest ones within the range remain.
    selected.erase(selected.begin(), selected.end() - static_cast<std::ptrdiff_t>(request.limit));
  }
  series.bars = std::move(selected);
  return series;
}

// Prefers the running day and otherwise uses the last complete one; with neither, as before the
// first trading day, there is no quote.
std::optional<QuoteValues> latestQuote(const MarketView& view) {
  const DayRecord* d = view.today
                           ? &*view.today
                           : (view.history->days.empty() ? nullptr : &view.history->days.back());
  if (!d) return std::nullopt;
  QuoteValues q;
  q.day = d->day;
  q.price = d->close;
  q.open = d->open;
  q.high = d->high;
  q.low = d->low;
  // On a dividend day the change is measured from the close less the cash, so the payment does not
  // look like a loss. The first day has no earlier close and uses its own open.
  q.previousClose = d->previousClose > 0 ? d->previousClose - d->cashDividend : d->open;
  q.volume = d->volume;
  q.amount = d->amount;
  q.trading = view.today.has_value();
  return q;
}

}  // namespace korvane::sim
