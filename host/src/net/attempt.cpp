#include "attempt.h"

#include "request_url.h"
#include "transfer.h"

namespace korvane::net {

namespace {

HttpRequest attemptRequest(const FetchCandidate& candidate, const std::string& pathAndQuery,
                           const NetConfig& config) {
  HttpRequest request;
  request.url = candidate.scheme + "://" + candidate.host + pathAndQuery;
  request.headers = {"Accept: application/json", "User-Agent: " + config.userAgent};
  // Pin both ports of the host so that a redirect on the same host stays on this address.
  request.connectTo = {connectPin(candidate.host, 443, candidate.address, config.httpsPort, config),
                       connectPin(candidate.host, 80, candidate.address, config.httpPort, config)};
  request.httpsOnly = candidate.scheme == "https";
  request.timeout = config.limits.attempt;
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

RaceResult raceCandidates(const std::vector<FetchCandidate>& candidates, std::size_t width,
                          const std::string& pathAndQuery, const NetConfig& config,
                          const CancelToken& token) {
  RaceResult race;
  for (std::size_t start = 0; start < candidates.size() && !race.win && !token.stopped();
       start += width) {
    const std::vector<FetchCandidate> batch(
        candidates.begin() + static_cast<std::ptrdiff_t>(start),
        candidates.begin() +
            static_cast<std::ptrdiff_t>(std::min(start + width, candidates.size())));
    std::vector<HttpRequest> requests;
    requests.reserve(batch.size());
    for (const auto& candidate : batch)
      requests.push_back(attemptRequest(candidate, pathAndQuery, config));
    const std::size_t recordedBefore = race.failures.size();
    try {
      performConcurrently(requests, token, config, [&](std::size_t index, HttpOutcome outcome) {
        AttemptResult result = attemptResult(batch[index], std::move(outcome));
        if (result.record.ok) {
          race.winner = batch[index];
          race.win = std::move(result);
          return true;
        }
        race.failures.push_back(std::move(result.record));
        return false;
      });
    } catch (const std::exception& e) {
      // Every task of the batch that ended without a record of its own leaves a "spawn" one.
      while (!race.win && race.failures.size() < recordedBefore + batch.size()) {
        race.failures.push_back({"spawn", "-", false, e.what()});
      }
    }
  }
  return race;
}

}  // namespace korvane::net
