/*
 * Builds a readable report on how a URL's host can be reached. One run splits the URL, notes the
 * proxy, performs the lookups, plans direct and then fallback candidates with the same planners
 * the gateway uses, and tries them one by one until one answers. The proxy is only reported; the
 * attempts go to the candidates themselves. The settings, the remembered address and the proxy
 * reader come in through the services struct, which diagnoseNetwork fills with the process-wide
 * ones.
 */
#include "diagnose.h"

#include <chrono>
#include <future>

#include "attempt.h"
#include "lookups.h"
#include "request_url.h"
#include "system_proxy.h"
#include "url/url.h"

namespace korvane::net {

namespace {

constexpr const char* platformName() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#else
  return "linux";
#endif
}

// Tried strictly one after another so that the record reads as a sequence; the first
// answer ends it.
std::vector<FetchAttempt> tryInTurn(const std::vector<FetchCandidate>& candidates,
                                    const std::string& pathAndQuery,
                                    const DiagnoseServices& services) {
  std::vector<FetchAttempt> attempts;
  // A default token has no deadline, so the sequence is bounded by the limit on attempts and by
  // each attempt's own timeout.
  const CancelToken token;
  for (const auto& candidate : candidates) {
    if (attempts.size() == services.maxAttempts) break;
    // An exception becomes a record of its own, counts towards the limit, and the next candidate
    // is still tried.
    try {
      attempts.push_back(runAttempt(candidate, pathAndQuery, services.config, token).record);
    } catch (const std::exception& e) {
      attempts.push_back({"spawn", "-", false, e.what()});
    }
    if (attempts.back().ok) break;
  }
  return attempts;
}

}  // namespace

NetworkDiagnosis diagnoseNetworkWith(const std::string& url, const DiagnoseServices& services) {
  const NetConfig& config = services.config;
  NetworkDiagnosis diagnosis;
  diagnosis.platform = services.platform;
  diagnosis.version = services.version;
  diagnosis.url = url;

  const auto parsed = parseUrlWithHost(url);
  // The quote family lists the Eastmoney real-time quote host first.
  diagnosis.host = parsed ? parsed->host : config.quoteHostFamily.front();
  // A URL that cannot be parsed still gives a report: the default host is examined with the path
  // "/".
  const std::string path = parsed ? pathAndQuery(*parsed) : "/";
  // The report is shown and copied: a proxy password never goes into it.
  if (const auto proxy = services.readProxy(diagnosis.host))
    diagnosis.proxy = redactProxyUrl(*proxy);

  // No overall limit here: the DoH queries and each attempt carry their own.
  const CancelToken token;
  diagnosis.systemDns = resolveSystem(diagnosis.host, 443, config, token);
  // DoH runs beside the alternative-host lookup. The task refers to locals declared before `doh`,
  // and the future's destructor waits for the task, so they outlive it even if the other lookup
  // throws.
  auto doh =
      std::async(std::launch::async, [&] { return resolveViaDoh(diagnosis.host, config, token); });
  diagnosis.fallbacks = resolveAlternativeHosts(diagnosis.host, config, token);
  diagnosis.dohDns = doh.get();

  std::vector<FetchCandidate> candidates =
      planDirectCandidates(diagnosis.host, diagnosis.systemDns, services.lastGood->read(),
                           std::chrono::steady_clock::now(), config);
  // The direct plan gives at most 4 candidates and the fallback plan at most 10. With the default
  // limit of 12, a full list of 14 loses its last two, which are plain-HTTP copies.
  const auto fallback = planFallbackCandidates(diagnosis.host, diagnosis.systemDns,
                                               diagnosis.dohDns, diagnosis.fallbacks, config);
  candidates.insert(candidates.end(), fallback.begin(), fallback.end());
  diagnosis.attempts = tryInTurn(candidates, path, services);
  return diagnosis;
}

// ordered_json keeps insertion order, so the keys appear in the report as written here. A missing
// proxy becomes null rather than a missing key.
nlohmann::ordered_json toJson(const NetworkDiagnosis& diagnosis) {
  nlohmann::ordered_json fallbacks = nlohmann::ordered_json::array();
  for (const auto& [host, addresses] : diagnosis.fallbacks)
    fallbacks.push_back({{"host", host}, {"addresses", addresses}});
  nlohmann::ordered_json attempts = nlohmann::ordered_json::array();
  for (const auto& attempt : diagnosis.attempts) attempts.push_back(toJson(attempt));
  return {{"platform", diagnosis.platform},
          {"version", diagnosis.version},
          {"url", diagnosis.url},
          {"host", diagnosis.host},
          {"proxy", diagnosis.proxy ? nlohmann::ordered_json(*diagnosis.proxy) : nullptr},
          {"systemDns", diagnosis.systemDns},
          {"dohDns", diagnosis.dohDns},
          {"fallbacks", std::move(fallbacks)},
          {"attempts", std::move(attempts)}};
}

NetworkDiagnosis diagnoseNetwork(const std::string& url) {
  DiagnoseServices services;
  services.config = processNetConfig();
  services.lastGood = &processLastGoodSlot();
  services.readProxy = readSystemProxyFor;
  services.platform = platformName();
  services.version = KORVANE_VERSION;
  return diagnoseNetworkWith(url, services);
}

}  // namespace korvane::net
