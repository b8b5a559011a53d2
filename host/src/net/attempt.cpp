/*
 * Sends a GET along a candidate path and turns the outcome into a record, either singly and
 * blocking or as a staggered race of several. raceCandidates loops on the calling thread: it asks
 * for a fresh plan, lets Race start what the rules allow, and otherwise polls the transfer group
 * for one short step. Both routes build the request and judge the outcome with the same two
 * helpers, so a status counts the same in each. The race ends on a win, a stopped token or an
 * exhausted plan, and finishRace comes last because it moves the result out.
 */
#include "attempt.h"

#include <algorithm>
#include <map>
#include <thread>

#include "request_url.h"
#include "transfer.h"

namespace korvane::net {

namespace {

HttpRequest attemptRequest(const FetchCandidate& candidate, const std::string& pathAndQuery,
                           const NetConfig& config) {
  HttpRequest request;
  // The URL names the host, not the address; the address enters only through the pins below.
  request.url = candidate.scheme + "://" + candidate.host + pathAndQuery;
  request.headers = {"Accept: application/json", "User-Agent: " + config.userAgent};
  // Pin both ports of the host so that a redirect on the same host stays on this address.
  request.connectTo = {connectPin(candidate.host, 443, candidate.address, config.httpsPort, config),
                       connectPin(candidate.host, 80, candidate.address, config.httpPort, config)};
  request.httpsOnly = candidate.scheme == "https";
  request.timeout = config.limits.attempt;
  // The callback holds `config` by reference, so the config must outlive the transfer. The scheme
  // flag is copied, as `request` is a local here.
  request.redirectRefusal = [&config, plainHttp = !request.httpsOnly](const std::string& next) {
    return redirectRefusal(next, plainHttp, config);
  };
  return request;
}

AttemptResult attemptResult(const FetchCandidate& candidate, HttpOutcome outcome) {
  AttemptResult result;
  result.record.strategy = candidateStrategy(candidate);
  result.record.target = candidateTarget(candidate);
  switch (outcome.kind) {
    case HttpOutcome::Kind::ClientFailed:
      result.record.detail = "client: " + outcome.detail;
      break;
    case HttpOutcome::Kind::TransportFailed:
    case HttpOutcome::Kind::BodyFailed:
      result.record.detail = outcome.detail;
      break;
    case HttpOutcome::Kind::Answered: {
      const long status = outcome.status;
      result.record.detail = "HTTP " + std::to_string(status);
      // A 4xx counts as an answer, so 404 wins a race, while 503 or a final 302 is recorded as a
      // failure and the other candidates go on.
      if ((status >= 200 && status < 300) || (status >= 400 && status < 500)) {
        result.record.ok = true;
        result.answer = HttpAnswer{status, std::move(outcome.body), outcome.changedHost};
      }
      break;
    }
  }
  return result;
}

}  // namespace

AttemptResult runAttempt(const FetchCandidate& candidate, const std::string& pathAndQuery,
                         const NetConfig& config, const CancelToken& token) {
  return attemptResult(candidate,
                       performOne(attemptRequest(candidate, pathAndQuery, config), token, config));
}

namespace {

using Clock = std::chrono::steady_clock;

// Upper bound of one poll, so that a stopped token or a newly found candidate is noticed soon
// after.
constexpr std::chrono::milliseconds kStep{10};
// Waiting on the lookups with nothing to race yet: short, so an answer (or the end of the
// last lookup) is acted on at once.
constexpr std::chrono::milliseconds kLookupWait{2};

struct Contender {
  FetchCandidate candidate;
  Clock::time_point startedAt;
  bool https = true;
};

// One race in progress: the transfers of the running candidates and what became of the
// finished ones.
class Race {
 public:
  Race(const std::string& pathAndQuery, const NetConfig& config)
      : pathAndQuery_(pathAndQuery), config_(config), group_(config) {}

  // Starts the first candidate of `plan` not yet started, when the rules allow one now.
  bool startNext(const CandidatePlan& plan, Clock::time_point now) {
    // Only the first unstarted candidate is considered. If it may not start yet, those behind it
    // wait too, which keeps the plan's order.
    const auto next =
        std::find_if(plan.candidates.begin(), plan.candidates.end(),
                     [&](const FetchCandidate& candidate) { return !wasStarted(candidate); });
    if (next == plan.candidates.end() || !mayStart(*next, now)) return false;
    started_.push_back(*next);
    lastStart_ = now;
    const std::size_t id = started_.size() - 1;
    // A start that fails at once never enters running_. finish records it, and the method still
    // returns true, so the loop goes on to the next candidate without a wait.
    if (auto failed = group_.start(id, attemptRequest(*next, pathAndQuery_, config_))) {
      finish(id, std::move(*failed));
    } else {
      running_[id] = {*next, now, next->scheme == "https"};
    }
    return true;
  }

  // An incomplete plan is never exhausted, even with nothing running, because a lookup may still
  // bring a candidate. An empty but complete plan is exhausted at once.
  bool exhausted(const CandidatePlan& plan) const {
    return running_.empty() && plan.complete &&
           std::all_of(plan.candidates.begin(), plan.candidates.end(),
                       [&](const FetchCandidate& candidate) { return wasStarted(candidate); });
  }

  // Lets the running attempts progress until the next stagger is due (at most one step).
  void progress(Clock::time_point now) {
    if (running_.empty()) {
      std::this_thread::sleep_for(kLookupWait);
      return;
    }
    // With a stagger of 250 ms and the last start 244 ms ago, 6 ms remain and the poll waits 6 ms
    // instead of 10. Once the stagger has passed, the full step is used.
    const auto dueIn = std::chrono::duration_cast<std::chrono::milliseconds>(
        lastStart_ + config_.limits.stagger - now);
    const auto wait = dueIn.count() > 0 ? std::min(dueIn, kStep) : kStep;
    for (auto& [id, outcome] : group_.poll(wait)) {
      // Later outcomes of the same batch are dropped after a win. Their ids stay in running_, so
      // finishRace records them as cancelled.
      if (result_.win) break;
      finish(id, std::move(outcome));
    }
  }

  bool won() const { return result_.win.has_value(); }

  RaceResult finishRace() {
    // The losers still running: cancelled, recorded, and noted when a candidate started
    // after them connected and answered first.
    for (auto& [id, contender] : running_) {
      // Read before the cancel, while the transfer still belongs to the group.
      const bool connected = group_.connected(id);
      group_.cancel(id);
      // Without a winner the call was stopped, so the running attempts are cancelled but leave no
      // record and no slow mark.
      if (!result_.win) continue;
      result_.failures.push_back({candidateStrategy(contender.candidate),
                                  candidateTarget(contender.candidate), false,
                                  "cancelled | another path answered first"});
      if (!connected && contender.startedAt < winnerStartedAt_)
        result_.stalled.push_back(contender.candidate.address);
    }
    running_.clear();
    return std::move(result_);
  }

 private:
  // Host, scheme and address identify a candidate across plans, whose order and length may change
  // between steps. The same address over HTTPS and plain HTTP counts as two.
  bool wasStarted(const FetchCandidate& candidate) const {
    return std::any_of(started_.begin(), started_.end(), [&](const FetchCandidate& seen) {
      return seen.host == candidate.host && seen.scheme == candidate.scheme &&
             seen.address == candidate.address;
    });
  }

  bool mayStart(const FetchCandidate& candidate, Clock::time_point now) const {
    // With nothing running, neither the stagger nor the HTTPS-first rule holds a candidate back.
    if (running_.empty()) return true;
    if (running_.size() >= config_.limits.attemptsInFlight) return false;
    if (candidate.scheme != "https" &&
        std::any_of(running_.begin(), running_.end(), [](const auto& r) { return r.second.https; }))
      return false;
    if (now - lastStart_ < config_.limits.stagger) return false;
    // One connected transfer is enough to hold back further starts, however long its answer takes;
    // they resume when it finishes without winning.
    return std::none_of(running_.begin(), running_.end(),
                        [&](const auto& r) { return group_.connected(r.first); });
  }

  void finish(std::size_t id, HttpOutcome outcome) {
    const FetchCandidate& candidate = started_[id];
    // Read now, because the outcome is moved away on the next line.
    const bool stalled = outcome.stalledConnecting;
    AttemptResult result = attemptResult(candidate, std::move(outcome));
    const auto contender = running_.find(id);
    // An attempt that failed in start has no entry in running_, so the current time stands in for
    // its start.
    const Clock::time_point startedAt =
        contender == running_.end() ? Clock::now() : contender->second.startedAt;
    if (contender != running_.end()) running_.erase(contender);
    if (stalled) result_.stalled.push_back(candidate.address);
    if (result.record.ok) {
      result_.winner = candidate;
      result_.win = std::move(result);
      winnerStartedAt_ = startedAt;
    } else {
      result_.failures.push_back(std::move(result.record));
      lastStart_ = {};  // a failure frees its turn at once
    }
  }

  const std::string& pathAndQuery_;
  const NetConfig& config_;
  TransferGroup group_;
  std::vector<FetchCandidate> started_;  // index = transfer id
  std::map<std::size_t, Contender> running_;
  // Time of the latest start, or the clock's epoch after a failure, which makes the stagger count
  // as passed.
  Clock::time_point lastStart_;
  Clock::time_point winnerStartedAt_;
  RaceResult result_;
};

}  // namespace

RaceResult raceCandidates(const std::function<CandidatePlan()>& plan,
                          const std::string& pathAndQuery, const NetConfig& config,
                          const CancelToken& token) {
  Race race(pathAndQuery, config);
  while (!race.won() && !token.stopped()) {
    const CandidatePlan current = plan();
    // After a start the loop plans again at once, so several candidates can start in a row when
    // each fails immediately. Waiting happens only in progress, once nothing may start and the
    // plan is not exhausted.
    if (race.startNext(current, Clock::now())) continue;
    if (race.exhausted(current)) break;
    race.progress(Clock::now());
  }
  return race.finishRace();
}

}  // namespace korvane::net
