// Prints "allowed {host}" or "refused {host}" for each host name given, by the gateway's
// own allowlist: the user interface's test feeds it every host it sends through
// `fetch_json`, so the two lists cannot drift apart unnoticed.
#include <cstdio>

#include "net_config.h"
#include "request_url.h"

int main(int argc, char** argv) {
  const korvane::net::NetConfig config = korvane::net::productionNetConfig();
  for (int i = 1; i < argc; ++i) {
    std::printf("%s %s\n", korvane::net::isAllowedHost(argv[i], config) ? "allowed" : "refused",
                argv[i]);
  }
  return 0;
}
