#pragma once

#include <functional>
#include <optional>
#include <string>

#include "candidates.h"
#include "cooldowns.h"
#include "net_config.h"
#include "records.h"

namespace korvane::net {

// What the gateway remembers of recent failures, so that a machine left offline does not
// send every call through every resolver again: whole calls per host, lookups per name.
struct GatewayMemory {
  explicit GatewayMemory(const NetLimits& limits)
      : failedHosts(limits.hostBackoffFirst, limits.hostBackoffCap),
        failedLookups(limits.lookupBackoffFirst, limits.lookupBackoffCap),
        slowAddresses(limits.slowAddressLifetime, limits.recentMarksCapacity),
        answeredHosts(limits.lastGoodLifetime, limits.recentMarksCapacity) {}
  Cooldowns<NativeFetchError> failedHosts;
  Cooldowns<bool> failedLookups;
  RecentMarks slowAddresses;
  RecentMarks answeredHosts;  // hosts answered lately on a system resolver address
};

GatewayMemory& processGatewayMemory();

// What one fetch depends on besides the URL; tests replace the parts that reach the
// platform, production uses the process-wide ones.
struct FetchServices {
  NetConfig config;
  LastGoodSlot* lastGood = nullptr;
  GatewayMemory* memory = nullptr;
  std::function<std::optional<std::string>(const std::string& host)> readProxy;
  std::function<void(const std::string& line)> log;
};

struct FetchOutcome {
  bool ok = false;
  NativeFetchResult result;
  NativeFetchError error;
};

// The whole command, blocking: proxy, then one race of the addresses from the system
// resolver, DNS over HTTPS and the alternative hosts, all asked at once, with plain HTTP
// last. Writes its one log line.
FetchOutcome fetchJsonWith(const std::string& url, const FetchServices& services);

// The `fetch_json` command with the process-wide services, blocking: call it on a worker
// thread. An unexpected error is reported as a failed outcome, never thrown.
FetchOutcome fetchJson(const std::string& url);

}  // namespace korvane::net
