#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane::net {

struct DohResolver {
  std::string host;     // URL host and TLS server name
  std::string address;  // fixed address dialled instead of resolving `host`
  std::string path;
};

struct NetLimits {
  std::chrono::milliseconds overall{20000};
  std::chrono::milliseconds attempt{4000};
  std::chrono::milliseconds doh{3000};
  std::chrono::milliseconds lastGoodLifetime{300000};
  // Candidates are raced as happy eyeballs does: the next one starts when the one before
  // has not connected within `stagger`, at most `attemptsInFlight` at a time.
  std::chrono::milliseconds stagger{250};
  std::size_t attemptsInFlight = 4;
  // An address that could not connect in time is tried after the others for this long.
  std::chrono::milliseconds slowAddressLifetime{180000};
  // How many slow addresses, and how many hosts that answered lately, are remembered.
  std::size_t recentMarksCapacity = 32;
  std::size_t maxBodyBytes = std::size_t{32} * 1024 * 1024;
  // After a call for a host failed on every path, further calls for it repeat that failure
  // without touching the network: 1 s, doubling per failure in a row, at most 8 s.
  std::chrono::milliseconds hostBackoffFirst{1000};
  std::chrono::milliseconds hostBackoffCap{8000};
  // A name that no resolver (system or DNS over HTTPS) could resolve is not asked again
  // for 5 s, doubling per failure in a row, at most 30 s.
  std::chrono::milliseconds lookupBackoffFirst{5000};
  std::chrono::milliseconds lookupBackoffCap{30000};
};

// Everything the native gateway needs to know about the outside world. The production
// value is compiled in; the override fields stay empty unless KORVANE_NET_OVERRIDE names
// a file (tests and the offline demo), so production behaviour never depends on them.
struct NetConfig {
  std::vector<std::string> allowedExactHosts;
  std::vector<std::string> quoteHostFamily;
  std::vector<std::string> alternativeQuoteHosts;
  std::vector<DohResolver> dohResolvers;
  std::string userAgent;
  NetLimits limits;

  std::map<std::string, std::vector<std::string>> resolve;  // "*" answers any other name
  std::map<std::string, std::string> connect;               // fixed address -> dialled address
  std::string caFile;                                       // trusted besides the system store
  int httpsPort = 443;
  int httpPort = 80;
};

NetConfig productionNetConfig();

// Applies an override document (see KORVANE_NET_OVERRIDE) to `base`. Unknown members are
// ignored; a malformed document is an error value, never an exception.
struct OverrideResult {
  std::optional<NetConfig> config;
  std::string error;
};
OverrideResult applyNetOverride(NetConfig base, const std::string& jsonText);

// The configuration of this process: production, plus the override file when the
// environment names one. A broken override file is reported once on stderr and ignored.
const NetConfig& processNetConfig();

// The address actually dialled for `address` (the override's "connect" rewrite).
std::string dialledAddress(const NetConfig& config, const std::string& address);

}  // namespace korvane::net
