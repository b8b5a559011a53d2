/*
 * Answers a URL with a body or a described failure, through the system proxy first and then
 * through a race of direct paths. fetchJsonWith sets one deadline, validates the URL, and repeats
 * a recent failure while its host cools down; otherwise it runs the call and remembers how it
 * ended. During the race, CallLookups fills in addresses on its own threads while the calling
 * thread keeps replanning from copies of them. The shared memory carries slow addresses, failed
 * lookups and hosts, and hosts whose system path worked from one call to the next.
 */
#include "fetch_json.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "attempt.h"
#include "lookups.h"
#include "request_url.h"
#include "system_proxy.h"
#include "transfer.h"
#include "url/url.h"

namespace korvane::net {

namespace {

using Clock = std::chrono::steady_clock;

// Matches the statuses attemptResult accepts, so the proxy and the race agree: a 404 is handed to
// the caller, a 502 is not.
bool isAnswerStatus(long status) {
  return (status >= 200 && status < 300) || (status >= 400 && status < 500);
}

bool isUsableProxy(const std::string& proxyUrl) {
  const auto parts = parseUrlWithHost(proxyUrl);
  return parts && (parts->scheme == "http" || parts->scheme == "https" ||
                   parts->scheme == "socks5" || parts->scheme == "socks5h");
}

std::optional<NativeFetchResult> viaSystemProxy(const std::string& proxyUrl,
                                                const ValidatedUrl& target, const NetConfig& config,
                                                const CancelToken& token) {
  // An unusable proxy and a failed one both return nothing, and the caller goes on to the race.
  // The failure is not added to the attempts.
  if (!isUsableProxy(proxyUrl)) return std::nullopt;
  HttpRequest request;
  request.url = "https://" + target.host + target.pathAndQuery;
  request.headers = {"Accept: application/json", "User-Agent: " + config.userAgent};
  request.proxy = proxyUrl;
  request.timeout = config.limits.attempt;
  request.redirectRefusal = [&config](const std::string& next) {
    return redirectRefusal(next, false, config);
  };
  HttpOutcome outcome = performOne(request, token, config);
  if (outcome.kind != HttpOutcome::Kind::Answered || !isAnswerStatus(outcome.status))
    return std::nullopt;
  // `via` is written to the log, so the proxy URL is redacted here.
  return NativeFetchResult{outcome.status, std::move(outcome.body),
                           "system-proxy " + redactProxyUrl(proxyUrl)};
}

FetchOutcome succeeded(NativeFetchResult result) {
  FetchOutcome outcome;
  outcome.ok = true;
  // The body is made valid UTF-8 before the result is stored, so the byte count in the log is that
  // of the converted text.
  result.body = toValidUtf8(result.body);
  outcome.result = std::move(result);
  return outcome;
}

FetchOutcome failed(std::string message, std::vector<FetchAttempt> attempts = {}) {
  FetchOutcome outcome;
  outcome.error = {std::move(message), std::move(attempts)};
  return outcome;
}

std::optional<FetchOutcome> raceWon(RaceResult& race, const FetchServices& services) {
  if (!race.win) return std::nullopt;
  // Race sets `winner` together with `win`, so checking `win` covers both.
  const FetchCandidate& winner = *race.winner;
  // An answer from another host says nothing about this address.
  if (winner.scheme == "https" && !race.win->answer->changedHost)
    services.lastGood->store({winner.host, winner.address, Clock::now()});
  // The caller marks stalled addresses before this runs, so an address that stalled over HTTPS but
  // won over plain HTTP ends up unmarked.
  services.memory->slowAddresses.forget(winner.address);
  return succeeded({race.win->answer->status, std::move(race.win->answer->body),
                    race.win->record.strategy + " " + race.win->record.target});
}

// A lookup that found nothing is not repeated while its cooldown lasts; one cut short by the
// call's end says nothing about the name.
template <class Lookup>
auto rememberedLookup(const std::string& key, const FetchServices& services,
                      const CancelToken& token, Lookup lookup) -> decltype(lookup()) {
  auto& failures = services.memory->failedLookups;
  // An empty result still counts as an answer, so a lookup in cooldown completes its part of the
  // plan at once.
  if (failures.active(key, Clock::now())) return {};
  auto found = lookup();
  if (!found.empty()) {
    failures.succeeded(key);
  } else if (!token.stopped()) {
    // The token is the lookups' own, so a lookup cancelled because the race was already won starts
    // no cooldown. The payload carries nothing; only the entry's presence matters.
    failures.failed(key, true, Clock::now());
  }
  return found;
}

// A host whose call was answered on an address of the system resolver has a system path
// that works; one answered elsewhere (DNS over HTTPS, an alternative host) has not.
void noteSystemPath(const std::string& host, const RaceResult& race, const KnownAddresses& known,
                    const FetchServices& services) {
  // A lost race leaves the mark as it was.
  if (!race.win) return;
  // All three must hold: the winner used the host itself, the system lookup has answered, and its
  // list contains the winning address.
  const bool systemAnswered = race.winner->host == host && known.system &&
                              std::find(known.system->begin(), known.system->end(),
                                        race.winner->address) != known.system->end();
  if (systemAnswered) {
    services.memory->answeredHosts.mark(host, Clock::now());
  } else {
    services.memory->answeredHosts.forget(host);
  }
}

// The three lookups of one call, all asked at once beside its race, so that a resolver that
// lies costs one stagger rather than a whole attempt. For a host whose system path answered
// lately, DNS over HTTPS (three requests to public services) is asked only one stagger
// later, should the call still be running by then. Cancelled and joined when the call is done with
// them.
class CallLookups {
 public:
  // The linked token stops with the call but can be cancelled alone, so ending the lookups does
  // not stop the call. The threads copy `host` and refer to `services`, which must outlive this
  // object.
  CallLookups(const std::string& host, bool answeredLately, const FetchServices& services,
              const CancelToken& callToken)
      : token_(callToken.linked()) {
    const NetConfig& config = services.config;
    const auto delay = answeredLately ? config.limits.stagger : std::chrono::milliseconds(0);
    threads_.emplace_back([this, host, &services, &config] {
      // The key starts with the kind of lookup, so a DoH failure does not put the system lookup of
      // the same host into cooldown.
      post(&KnownAddresses::system, rememberedLookup("system " + host, services, token_, [&] {
        return resolveSystem(host, 443, config, token_);
      }));
    });
    threads_.emplace_back([this, host, delay, &services, &config] {
      // Nothing is posted on this path, so `doh` stays unset and the addresses never count as
      // complete. That happens only once the call or its lookups have been stopped.
      if (!waitFor(delay)) return;
      post(&KnownAddresses::doh, rememberedLookup("doh " + host, services, token_, [&] {
        return resolveViaDoh(host, config, token_);
      }));
    });
    threads_.emplace_back([this, host, &config] {
      post(&KnownAddresses::alternatives, resolveAlternativeHosts(host, config, token_));
    });
  }

  ~CallLookups() {
    // The cancel has to precede the joins, or leaving the call would wait for the slowest lookup.
    // The joins have to finish before the members go, because the threads use them.
    token_.cancel();
    for (auto& thread : threads_) thread.join();
  }
  CallLookups(const CallLookups&) = delete;
  CallLookups& operator=(const CallLookups&) = delete;

  // Returns a copy, so planning runs without the lock and sees one consistent state.
  KnownAddresses known() const {
    std::lock_guard lock(mutex_);
    return known_;
  }

 private:
  // False when the call stopped first.
  bool waitFor(std::chrono::milliseconds delay) const {
    const auto until = Clock::now() + delay;
    while (Clock::now() < until) {
      if (token_.stopped()) return false;
      // Sleeping in slices lets a cancel be noticed early: a delay of 25 ms is slept as about 10,
      // 10 and 5.
      std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), kLookupStep));
    }
    return !token_.stopped();
  }

  template <class Field, class Value>
  void post(Field field, Value value) {
    std::lock_guard lock(mutex_);
    // Assigning sets the optional even when the value is an empty list; that is how "answered with
    // nothing" differs from "still running".
    known_.*field = std::move(value);
  }

  static constexpr std::chrono::milliseconds kLookupStep{10};
  CancelToken token_;
  mutable std::mutex mutex_;
  KnownAddresses known_;
  std::vector<std::thread> threads_;
};

// The failure of a race that every candidate lost, once every lookup has answered.
FetchOutcome everyPathFailed(const std::string& host, const KnownAddresses& known,
                             std::vector<FetchAttempt> attempts, const NetConfig& config) {
  // The optionals are read unchecked, so every lookup must have answered. The caller guarantees
  // it: a race without a winner and without a stopped token ends only on a complete plan.
  const auto& sysAddrs = *known.system;
  if (planFallbackCandidates(host, sysAddrs, *known.doh, *known.alternatives, config).empty()) {
    const std::string message = sysAddrs.empty()
                                    ? "域名解析失败：" + host + "（系统 DNS 与 DoH 都没有返回地址）"
                                    : "没有可用候选路径：" + host;
    return failed(message, {{"dns", host, false, "no usable address"}});
  }
  // Copied before `attempts` is moved below. The list is in finishing order, so this is the latest
  // failure, not that of the best candidate.
  const std::string lastDetail = attempts.empty() ? "unknown" : attempts.back().detail;
  const std::string message =
      "所有传输路径均失败（" + std::to_string(attempts.size()) + " 条）：" + lastDetail;
  return failed(message, std::move(attempts));
}

// The proxy, then the race; an empty optional means the token stopped the call.
std::optional<FetchOutcome> fetchValidated(const ValidatedUrl& target,
                                           const FetchServices& services,
                                           const CancelToken& token) {
  const NetConfig& config = services.config;
  if (const auto proxyUrl = services.readProxy(target.host)) {
    // The proxy try spends the same deadline as the race, so a slow proxy leaves less time for the
    // direct paths.
    if (auto result = viaSystemProxy(*proxyUrl, target, config, token))
      return succeeded(std::move(*result));
  }
  if (token.stopped()) return std::nullopt;

  const auto started = Clock::now();
  // These notes are read once, so other calls changing them do not reorder this race while it
  // runs.
  const auto lastGood = services.lastGood->read();
  const auto slow = services.memory->slowAddresses.current(started);
  const bool answeredLately = services.memory->answeredHosts.marked(target.host, started);
  // Every return below destroys `lookups`, which cancels and joins its threads.
  CallLookups lookups(target.host, answeredLately, services, token);
  RaceResult race = raceCandidates(
      [&] {
        // One copy serves both the list and the complete flag. Read separately, the flag could
        // already be true for a list planned before the last answer, and the race would give up
        // without trying it.
        const KnownAddresses known = lookups.known();
        return CandidatePlan{
            planRaceCandidates(target.host, known, lastGood, slow, Clock::now(), config),
            known.complete()};
      },
      target.pathAndQuery, config, token);
  for (const auto& address : race.stalled)
    services.memory->slowAddresses.mark(address, Clock::now());
  noteSystemPath(target.host, race, lookups.known(), services);
  // Checked before the token, so an answer that arrived just as the deadline passed is still
  // returned.
  if (auto won = raceWon(race, services)) return won;
  if (token.stopped()) return std::nullopt;
  return everyPathFailed(target.host, lookups.known(), std::move(race.failures), config);
}

// The failure to repeat while `host` is cooling down after failed calls.
std::optional<FetchOutcome> backingOff(const std::string& host, const FetchServices& services) {
  // `active` hands out a copy, so the stored failure stays for further callers while this one is
  // moved into the outcome.
  auto error = services.memory->failedHosts.active(host, Clock::now());
  if (!error) return std::nullopt;
  return failed(std::move(error->message), std::move(error->attempts));
}

void remember(const std::string& host, const std::optional<FetchOutcome>& outcome,
              const FetchServices& services) {
  auto& failures = services.memory->failedHosts;
  // A 4xx answer arrives here as ok and clears the cooldown. An empty outcome means the call was
  // stopped, and it counts as a failure like a lost race.
  if (outcome && outcome->ok) {
    failures.succeeded(host);
  } else {
    failures.failed(host, outcome ? outcome->error : NativeFetchError{"request timed out", {}},
                    Clock::now());
  }
}

}  // namespace

GatewayMemory& processGatewayMemory() {
  // Built once from the limits in force at first use.
  static GatewayMemory memory(processNetConfig().limits);
  return memory;
}

FetchOutcome fetchJsonWith(const std::string& url, const FetchServices& services) {
  const LogKeys keys = logKeys(url);
  const auto started = Clock::now();
  // One deadline covers the proxy try, the lookups and the race together.
  const CancelToken token(started + services.config.limits.overall);
  const auto elapsed = [&] {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
  };
  const std::string prefix = "[api] " + keys.label + " " + keys.secid + " ";

  const ValidatedUrl target = validateFetchUrl(url, services.config);
  std::optional<FetchOutcome> outcome;
  if (!target.ok) {
    // A rejected URL is not remembered, so it puts no host into cooldown.
    outcome = failed(target.error);
  } else if (auto repeated = backingOff(target.host, services)) {
    // A repeated failure skips `remember`, so callers turned away do not lengthen the cooldown.
    outcome = std::move(repeated);
  } else {
    outcome = fetchValidated(target, services, token);
    remember(target.host, outcome, services);
  }
  // Only a stopped call leaves the outcome empty; it gets its own log word, and the caller
  // receives an ordinary failure without attempts.
  if (!outcome) {
    services.log(prefix + "TIMEOUT " + elapsed() + "ms");
    return failed("request timed out");
  }
  if (outcome->ok) {
    services.log(prefix + "ok " + elapsed() + "ms via=" + outcome->result.via +
                 " bytes=" + std::to_string(outcome->result.body.size()));
  } else {
    services.log(prefix + "FAIL " + elapsed() + "ms " + outcome->error.message +
                 " attempts=" + std::to_string(outcome->error.attempts.size()));
  }
  return *outcome;
}

FetchOutcome fetchJson(const std::string& url) {
  FetchServices services;
  services.config = processNetConfig();
  services.lastGood = &processLastGoodSlot();
  services.memory = &processGatewayMemory();
  services.readProxy = readSystemProxyFor;
  services.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  // Standard exceptions become a failed outcome, so callers have one form of error to handle. One
  // thrown during the call also skips `remember` and the closing log line.
  try {
    return fetchJsonWith(url, services);
  } catch (const std::exception& e) {
    return failed(e.what());
  }
}

}  // namespace korvane::net
