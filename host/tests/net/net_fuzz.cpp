// libFuzzer target for the parsers that see untrusted text (fetch URLs and their log keys,
// registry/desktop proxy values, DNS JSON answers and response bodies) and for the candidate
// planning fed with whatever addresses the lookups could answer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "candidates.h"
#include "lookups.h"
#include "net_config.h"
#include "records.h"
#include "request_url.h"
#include "system_proxy.h"

using namespace korvane::net;

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool startsWithAny(const std::string& text) {
  return text.starts_with("http://") || text.starts_with("https://") || text.starts_with("socks5");
}

// Lines of the input, each an address as a lookup might answer it.
std::vector<std::string> linesOf(const std::string& text, std::size_t from, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t index = 0; at <= text.size() && lines.size() < count; ++index) {
    const auto end = std::min(text.find('\n', at), text.size());
    if (index >= from) lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// Whatever the lookups answered, and however far they got: no candidate twice, plain HTTP
// only after every HTTPS candidate and only once all have answered, never a system IPv6
// address of the host itself, and within the bound of the work.
void checkPlanning(const std::string& input, std::uint8_t flags, const NetConfig& config) {
  const std::string host = config.quoteHostFamily.front();
  KnownAddresses known;
  if (flags & 1) known.system = linesOf(input, 0, 4);
  if (flags & 2) known.doh = linesOf(input, 4, 4);
  if (flags & 4)
    known.alternatives = AltHosts{{config.alternativeQuoteHosts[0], linesOf(input, 8, 3)}};
  const SteadyTime now{};
  std::optional<LastGoodAddress> lastGood;
  if (const auto remembered = linesOf(input, 11, 1); (flags & 8) && !remembered.empty())
    lastGood = LastGoodAddress{host, remembered.front(), now};
  const auto plan = planRaceCandidates(host, known, lastGood, linesOf(input, 12, 2), now, config);
  check(plan.size() <= 4 + 10);
  bool plainSeen = false;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const FetchCandidate& candidate = plan[i];
    check(candidate.scheme == "https" || candidate.scheme == "http");
    plainSeen = plainSeen || candidate.scheme == "http";
    check(candidate.scheme == "http" || !plainSeen);
    check(!plainSeen || known.complete());
    for (std::size_t j = 0; j < i; ++j) {
      check(!(plan[j].host == candidate.host && plan[j].scheme == candidate.scheme &&
              plan[j].address == candidate.address));
    }
    if (known.system && isIpv6(candidate.address) && candidate.host == host &&
        !(lastGood && lastGood->address == candidate.address)) {
      check(std::find(known.system->begin(), known.system->end(), candidate.address) ==
            known.system->end());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const NetConfig config = productionNetConfig();
  const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

  const ValidatedUrl url = validateFetchUrl(input, config);
  if (url.ok) {
    check(isAllowedHost(url.host, config));
    check(url.pathAndQuery.starts_with("/"));
  }
  const LogKeys keys = logKeys(input);
  check(keys.secid.find('&') == std::string::npos);
  check(keys.label.find('/') == std::string::npos);

  const RegistryValue value{static_cast<std::uint32_t>(data[0] & 7), input};
  const auto text = registryText(value);
  registryDword(value);
  for (const auto& server : {text.value_or(""), input}) {
    if (const auto proxy = proxyFromSetting({1, server, ""})) check(startsWithAny(*proxy));
  }
  hostBypassesProxy(url.host, input);

  const std::string body = toValidUtf8(input);
  check(toValidUtf8(body) == body);
  (void)nlohmann::json(body).dump();
  if (text) check(toValidUtf8(*text) == *text);
  for (const auto& address : parseDohAnswer(input)) check(isIpv4(address) || isIpv6(address));
  checkPlanning(input, data[0], config);
  return 0;
}
