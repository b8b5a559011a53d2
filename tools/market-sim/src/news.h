#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "universe.h"

namespace korvane::sim {

struct Headline {
  int64_t timeMs = 0;
  std::string id;  // digits
  std::string title;
};

// The most recent headlines about a security up to `nowMs`, newest first; the same moment
// always gives the same headlines.
std::vector<Headline> headlines(const Security& security, int64_t nowMs, int count);

std::string formatChinaDateTime(int64_t epochMs);

// Whom news is about: the security of the universe, or for any other A-share id ("0."/"1."
// and six digits) a stand-in named by its code, so every listed security has headlines.
std::optional<Security> newsSubject(const Universe& universe,
                                    const std::string& secid);  // "2026-12-15 10:30:00"

}  // namespace korvane::sim
