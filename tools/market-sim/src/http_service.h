#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include "faults.h"
#include "series.h"
#include "sim_clock.h"
#include "universe.h"

namespace korvane::sim {

// Everything the request handlers share.
struct ServiceState {
  Universe universe;
  HistoryCache cache;
  FaultBook faults;
  SimClock clock;
  nlohmann::json startup;  // the ready line, also served by the control endpoint
};

// The market endpoints of every production host, on one server (HTTPS or plain HTTP).
void installMarketRoutes(httplib::Server& server, ServiceState& state);
// Fault scripts and request counters (loopback, plain HTTP).
void installControlRoutes(httplib::Server& server, ServiceState& state);

}  // namespace korvane::sim
