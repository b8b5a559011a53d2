#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "candidates.h"
#include "net_config.h"
#include "records.h"

namespace korvane::net {

// Everything the gateway would do for one URL, laid out for a person to read: the proxy
// it would use, what each lookup answered, and each candidate tried in turn.
struct NetworkDiagnosis {
  std::string platform;
  std::string version;
  std::string url;
  std::string host;
  std::optional<std::string> proxy;
  std::vector<std::string> systemDns;
  std::vector<std::string> dohDns;
  AltHosts fallbacks;
  std::vector<FetchAttempt> attempts;
};

struct DiagnoseServices {
  NetConfig config;
  // Read only: a diagnosis plans with the remembered address but never replaces it.
  const LastGoodSlot* lastGood = nullptr;
  std::function<std::optional<std::string>(const std::string& host)> readProxy;
  std::string platform;
  std::string version;
  std::size_t maxAttempts = 12;
};

// Blocking; every network failure ends up in the record, never as an error.
NetworkDiagnosis diagnoseNetworkWith(const std::string& url, const DiagnoseServices& services);

nlohmann::ordered_json toJson(const NetworkDiagnosis& diagnosis);

// The `diagnose_network` command with the process-wide services, blocking: call it on a
// worker thread.
NetworkDiagnosis diagnoseNetwork(const std::string& url);

}  // namespace korvane::net
