/*
 * Builds the gateway's settings from compiled-in hosts, resolvers and user agent, with an optional
 * JSON override laid on top. processNetConfig combines the two once and keeps the result for the
 * life of the process, falling back to the production values when the override cannot be used.
 * dialledAddress then applies the override's address rewrites at lookup time.
 */
#include "net_config.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "korvane_hosts.h"

namespace korvane::net {

NetConfig productionNetConfig() {
  NetConfig config;
  config.allowedExactHosts = {std::string(hosts::tencentQuote), std::string(hosts::tencentWeb),
                              std::string(hosts::staticSite), std::string(hosts::eastmoneyNews),
                              std::string(hosts::tencentProxy)};
  config.quoteHostFamily = {std::string(hosts::eastmoneyQuote),
                            std::string(hosts::eastmoneyHistory),
                            std::string(hosts::eastmoneyDelayed)};
  config.alternativeQuoteHosts.assign(hosts::alternativeQuoteHosts.begin(),
                                      hosts::alternativeQuoteHosts.end());
  // The order matters: resolveViaDoh merges answers in it, so addresses from the first resolver
  // come first.
  config.dohResolvers = {{"dns.alidns.com", "223.5.5.5", "/resolve"},
                         {"doh.pub", "1.12.12.12", "/dns-query"},
                         {"cloudflare-dns.com", "1.1.1.1", "/dns-query"}};
  // KORVANE_VERSION must expand to a string literal, because the two are joined at compile time.
  config.userAgent = "Tavro-Korvane/" KORVANE_VERSION;
  return config;
}

namespace {

// An absent key keeps the fallback. A value of the wrong type or outside 1 to 65535, such as 0 or
// 70000, throws, and applyNetOverride turns that into its error value.
int portOr(const nlohmann::json& doc, const char* key, int fallback) {
  if (!doc.contains(key)) return fallback;
  const int port = doc.at(key).get<int>();
  if (port < 1 || port > 65535) throw std::out_of_range(std::string(key) + " is not a port");
  return port;
}

}  // namespace

// `base` is a copy, so an exception halfway through leaves the caller's configuration untouched
// and no partly applied one is returned.
OverrideResult applyNetOverride(NetConfig base, const std::string& jsonText) {
  try {
    const auto doc = nlohmann::json::parse(jsonText);
    if (!doc.is_object()) return {std::nullopt, "override is not a JSON object"};
    if (doc.contains("resolve")) {
      for (const auto& [name, addresses] : doc.at("resolve").items()) {
        // Replaces the entry of the same name and keeps the others already in `base`.
        base.resolve[name] = addresses.get<std::vector<std::string>>();
      }
    }
    if (doc.contains("connect")) {
      for (const auto& [from, to] : doc.at("connect").items())
        base.connect[from] = to.get<std::string>();
    }
    if (doc.contains("caFile")) base.caFile = doc.at("caFile").get<std::string>();
    base.httpsPort = portOr(doc, "httpsPort", base.httpsPort);
    base.httpPort = portOr(doc, "httpPort", base.httpPort);
    return {std::move(base), ""};
  } catch (const std::exception& e) {
    return {std::nullopt, e.what()};
  }
}

const NetConfig& processNetConfig() {
  // Static initialisation runs once, even with several threads calling, so later changes to the
  // variable or the file have no effect.
  static const NetConfig config = [] {
    NetConfig production = productionNetConfig();
    const char* path = std::getenv("KORVANE_NET_OVERRIDE");
    if (path == nullptr || *path == '\0') return production;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    auto applied = applyNetOverride(production, text.str());
    // A file that did not open also fails to parse, so the stream is tested first to report the
    // more useful reason.
    if (!file || !applied.config) {
      std::fprintf(stderr, "[net] ignoring override %s: %s\n", path,
                   file ? applied.error.c_str() : "cannot read file");
      return production;
    }
    return *applied.config;
  }();
  return config;
}

// Rewrites once, without following chains: with a to b and b to c configured, a gives b.
std::string dialledAddress(const NetConfig& config, const std::string& address) {
  const auto it = config.connect.find(address);
  return it == config.connect.end() ? address : it->second;
}

}  // namespace korvane::net
