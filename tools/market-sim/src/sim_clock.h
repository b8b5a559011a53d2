#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::sim {

// The simulated time: the wall clock, the wall clock moved by a fixed offset, or a pinned moment.
struct SimClock {
  bool pinned = false;
  int64_t pinnedMs = 0;
  int64_t offsetMs = 0;
};

int64_t simNowMs(const SimClock& clock, int64_t wallMs);

// "now" (default), "shift" (map now into the most recent trading session so the market looks
// live at any hour), or an ISO time "2026-12-15T10:30:00+08:00" (pinned; "Z" and other offsets
// accepted). Null when the text is none of these.
std::optional<SimClock> parseClockOption(std::string_view text, int64_t wallMs);

// Offset that puts `wallMs` into a running session with an hour of it left: none while the
// wall clock is in such a stretch, otherwise half an hour after the latest half-session start.
int64_t shiftIntoSessionMs(int64_t wallMs);

int64_t wallClockMs();
std::string formatChinaTime(int64_t epochMs);  // "2026-12-15T10:30:00+08:00"

}  // namespace korvane::sim
