#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cancel_token.h"
#include "net_config.h"
#include "records.h"

namespace korvane::net {

struct HttpAnswer {
  long status = 0;
  std::string body;
  bool changedHost = false;  // a redirect took the request to another host
};

struct AttemptResult {
  FetchAttempt record;
  std::optional<HttpAnswer> answer;  // set only when record.ok
};

// One try of one candidate: GET "{scheme}://{host}{pathAndQuery}" pinned to its address.
AttemptResult runAttempt(const FetchCandidate& candidate, const std::string& pathAndQuery,
                         const NetConfig& config, const CancelToken& token);

struct RaceResult {
  std::optional<FetchCandidate> winner;
  std::optional<AttemptResult> win;
  std::vector<FetchAttempt> failures;  // in finishing order
};

// Tries the candidates `width` at a time, in list order; the first answer wins and the
// rest of its batch is cancelled without leaving a record.
RaceResult raceCandidates(const std::vector<FetchCandidate>& candidates, std::size_t width,
                          const std::string& pathAndQuery, const NetConfig& config,
                          const CancelToken& token);

}  // namespace korvane::net
