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
  const Day today = chinaDay(wallMs);
  const int second = chinaSecondOfDay(wallMs);
  if (isTradingDay(today) && isSessionOpen(second)) return 0;
  Day day = today;
  int startSecond = 0;
  if (isTradingDay(day) && second >= 780 * 60) {
    startSecond = 780 * 60;
  } else if (isTradingDay(day) && second >= 570 * 60) {
    startSecond = 570 * 60;
  } else {
    day = previousTradingDay(day);
    startSecond = 780 * 60;
  }
  return wallMs - epochMsOfChina(day, startSecond + 30 * 60);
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
    return std::nullopt;
  }
  const int64_t days = dayFromCivil({year, month, day});
  const int64_t seconds = int64_t{hour} * 3600 + int64_t{minute} * 60 + second;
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
