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

}  // namespace korvane::net
