// What the simulator's unit tests share: instants written as China wall-clock time, and a
// request answered by the router as the server would answer it at a given instant.
#pragma once

#include <cstdint>

#include "calendar.h"
#include "router.h"

namespace korvane::sim {

inline int64_t chinaMs(int y, int mo, int d, int h, int mi, int s = 0) {
  return epochMsOfChina(dayFromCivil({y, mo, d}), h * 3600 + mi * 60 + s);
}

inline Answer ask(const Universe& universe, HistoryCache& cache, int64_t now, const char* host,
                  const char* path, const Query& query) {
  const Market market{universe, cache, now};
  return answerRoute(findRoute(host, path), market, query);
}

}  // namespace korvane::sim
