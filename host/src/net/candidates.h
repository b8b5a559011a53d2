#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net_config.h"
#include "records.h"

namespace korvane::net {

using SteadyTime = std::chrono::steady_clock::time_point;

struct LastGoodAddress {
  std::string host;
  std::string address;
  SteadyTime storedAt;
};

// The one slot shared by every fetch of the process. The lock covers only the copy in or
// out, so no caller ever holds it across network work.
class LastGoodSlot {
 public:
  std::optional<LastGoodAddress> read() const;
  void store(LastGoodAddress value);

 private:
  mutable std::mutex mutex_;
  std::optional<LastGoodAddress> value_;
};

LastGoodSlot& processLastGoodSlot();

// Names marked recently, each for `lifetime`: the addresses that did not connect within
// their time limit, or were overtaken by a later candidate before connecting (tried after
// the others meanwhile, so the next call does not wait for them first), and the hosts that
// answered. Bounded (the oldest goes), in memory only.
class RecentMarks {
 public:
  RecentMarks(std::chrono::milliseconds lifetime, std::size_t capacity)
      : lifetime_(lifetime), capacity_(capacity) {}
  void mark(const std::string& name, SteadyTime now);
  void forget(const std::string& name);
  std::vector<std::string> current(SteadyTime now) const;
  bool marked(const std::string& name, SteadyTime now) const;

 private:
  std::chrono::milliseconds lifetime_;
  std::size_t capacity_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, SteadyTime>> entries_;  // oldest first
};

using AltHosts = std::vector<std::pair<std::string, std::vector<std::string>>>;

std::vector<FetchCandidate> planDirectCandidates(const std::string& host,
                                                 const std::vector<std::string>& sysAddrs,
                                                 const std::optional<LastGoodAddress>& lastGood,
                                                 SteadyTime now, const NetConfig& config);

std::vector<FetchCandidate> planFallbackCandidates(const std::string& host,
                                                   const std::vector<std::string>& sysAddrs,
                                                   const std::vector<std::string>& dohAddrs,
                                                   const AltHosts& altHosts,
                                                   const NetConfig& config);

// What the lookups of one call have answered so far; unset while a lookup still runs.
struct KnownAddresses {
  std::optional<std::vector<std::string>> system;
  std::optional<std::vector<std::string>> doh;
  std::optional<AltHosts> alternatives;
  bool complete() const { return system && doh && alternatives; }
};

// Every candidate known so far, best first: the remembered address, the system's, then
// DoH's and the alternative hosts' (as planned above). Slow addresses come after the other
// HTTPS candidates, and they and the plain-HTTP copies only once every lookup has answered.
std::vector<FetchCandidate> planRaceCandidates(const std::string& host, const KnownAddresses& known,
                                               const std::optional<LastGoodAddress>& lastGood,
                                               const std::vector<std::string>& slow, SteadyTime now,
                                               const NetConfig& config);

}  // namespace korvane::net
