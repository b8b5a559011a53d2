/*
 * Turns a clock option into the moment the simulator treats as now, and formats such moments as
 * China time. Parsing yields a SimClock that simNowMs applies to a wall time, so a shifted clock
 * keeps running at normal speed while a pinned one stands still. Apart from wallClockMs, the
 * functions take their time as an argument and keep no state between calls.
 */
#include "sim_clock.h"

#include <chrono>
#include <cstdio>

#include "calendar.h"

namespace korvane::sim {

int64_t simNowMs(const SimClock& clock, int64_t wallMs) {
  return clock.pinned ? clock.pinnedMs : wallMs - clock.offsetMs;
}

int64_t wallClockMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t shiftIntoSessionMs(int64_t wallMs) {
  // The wall clock is kept only while its half-session is at least half an hour old and has an
  // hour left, so a test or a demo never starts in a session's first minutes or runs into its
  // close; otherwise the clock lands half an hour into the latest half-session start that allows.
  constexpr int64_t kMinuteMs = 60 * 1000;
  constexpr int64_t kLeadMs = 30 * kMinuteMs;
  constexpr int64_t kKeepUntilMs = 60 * kMinuteMs;  // half-sessions run 120 minutes
  // 13:00 stands before 9:30 so the later half-session of a day is tried first; the first one old
  // enough decides the result.
  constexpr int kHalfStarts[] = {780 * 60, 570 * 60};
  Day day = chinaDay(wallMs);
  if (!isTradingDay(day)) day = previousTradingDay(day);
  // Before 10:00 neither half of the day qualifies, so the search steps back to the previous
  // trading day, whose afternoon does.
  for (;; day = previousTradingDay(day)) {
    for (const int startSecond : kHalfStarts) {
      const int64_t start = epochMsOfChina(day, startSecond);
      if (start + kLeadMs > wallMs) continue;
      // At 14:10 the offset is 40 minutes, which makes the simulated time 13:30; at 10:15 it is 0.
      return wallMs <= start + kKeepUntilMs ? 0 : wallMs - (start + kLeadMs);
    }
  }
}

namespace {

bool readDigits(std::string_view text, size_t pos, size_t count, int& out) {
  if (pos + count > text.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

std::optional<int64_t> parseIsoTime(std::string_view text) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test has to come first: it keeps the fixed positions up to 16 inside the text.
  if (text.size() < 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  if (!readDigits(text, 0, 4, year) || !readDigits(text, 5, 2, month) ||
      !readDigits(text, 8, 2, day) || !readDigits(text, 11, 2, hour) ||
      !readDigits(text, 14, 2, minute) || !readDigits(text, 17, 2, second))
    return std::nullopt;
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59)
    return std::nullopt;
  const std::string_view zone = text.substr(19);
  int offsetMinutes = 0;
  if (zone == "Z") {
    offsetMinutes = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int oh = 0, om = 0;
    if (!readDigits(zone, 1, 2, oh) || !readDigits(zone, 4, 2, om)) return std::nullopt;
    offsetMinutes = (zone[0] == '-' ? -1 : 1) * (oh * 60 + om);
  } else {
    // A missing zone and fractional seconds both end here, since the rest must be exactly "Z" or a
    // six-character offset.
    return std::nullopt;
  }
  const int64_t days = dayFromCivil({year, month, day});
  const int64_t seconds = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
  // The offset is subtracted to reach UTC: 10:30 at +08:00 has offsetMinutes 480 and becomes
  // 02:30.
  return (days * 86400 + seconds - int64_t{offsetMinutes} * 60) * 1000;
}

}  // namespace

std::optional<SimClock> parseClockOption(std::string_view text, int64_t wallMs) {
  if (text.empty() || text == "now") return SimClock{};
  if (text == "shift") return SimClock{false, 0, shiftIntoSessionMs(wallMs)};
  const auto pinned = parseIsoTime(text);
  if (!pinned) return std::nullopt;
  return SimClock{true, *pinned, 0};
}

std::string formatChinaTime(int64_t epochMs) {
  const int second = chinaSecondOfDay(epochMs);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%sT%02d:%02d:%02d+08:00",
                formatDate(chinaDay(epochMs), '-').c_str(), second / 3600, second / 60 % 60,
                second % 60);
  return buf;
}

}  // namespace korvane::sim
