#pragma once

#include <functional>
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
  // Every attempt that did not win, in finishing order; the ones still running when the
  // winner answered are cancelled and recorded as such.
  std::vector<FetchAttempt> failures;
  // Addresses that ran out of time before connecting, or were overtaken before connecting
  // by a candidate started after them.
  std::vector<std::string> stalled;
};

// The candidates known at a moment, best first, and whether more may still come.
struct CandidatePlan {
  std::vector<FetchCandidate> candidates;
  bool complete = true;
};

// Races the candidates as happy eyeballs does: the first starts at once; the next one when
// nothing is running, or when the running ones have not connected within the stagger, up to
// the limit in flight. Plain-HTTP candidates wait until no HTTPS attempt is running. The
// first answer wins and cancels the rest. `plan` is asked again at every step, so
// candidates found meanwhile join the race in their place.
RaceResult raceCandidates(const std::function<CandidatePlan()>& plan,
                          const std::string& pathAndQuery, const NetConfig& config,
                          const CancelToken& token);

}  // namespace korvane::net
