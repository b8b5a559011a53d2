// libFuzzer target for the parsers that see untrusted text: fetch URLs and their log
// keys, registry/desktop proxy values, DNS JSON answers and response bodies.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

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
  return 0;
}
