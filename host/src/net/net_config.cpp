#include "net_config.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace korvane::net {

NetConfig productionNetConfig() {
  NetConfig config;
  config.allowedExactHosts = {"ifzq.gtimg.cn", "web.ifzq.gtimg.cn", "korvane.tavro.app",
                              "np-listapi.eastmoney.com", "proxy.finance.qq.com"};
  config.quoteHostFamily = {"push2.eastmoney.com", "push2his.eastmoney.com",
                            "push2delay.eastmoney.com"};
  config.alternativeQuoteHosts = {"19.push2.eastmoney.com", "39.push2.eastmoney.com",
                                  "82.push2.eastmoney.com", "push2his.eastmoney.com",
                                  "push2delay.eastmoney.com"};
  config.dohResolvers = {{"dns.alidns.com", "223.5.5.5", "/resolve"},
                         {"doh.pub", "1.12.12.12", "/dns-query"},
                         {"cloudflare-dns.com", "1.1.1.1", "/dns-query"}};
  config.userAgent = "Tavro-Korvane/" KORVANE_VERSION;
  return config;
}

namespace {

int portOr(const nlohmann::json& doc, const char* key, int fallback) {
  if (!doc.contains(key)) return fallback;
  const int port = doc.at(key).get<int>();
  if (port < 1 || port > 65535) throw std::out_of_range(std::string(key) + " is not a port");
  return port;
}

}  // namespace

OverrideResult applyNetOverride(NetConfig base, const std::string& jsonText) {
  try {
    const auto doc = nlohmann::json::parse(jsonText);
    if (!doc.is_object()) return {std::nullopt, "override is not a JSON object"};
    if (doc.contains("resolve")) {
      for (const auto& [name, addresses] : doc.at("resolve").items()) {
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
  static const NetConfig config = [] {
    NetConfig production = productionNetConfig();
    const char* path = std::getenv("KORVANE_NET_OVERRIDE");
    if (path == nullptr || *path == '\0') return production;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    auto applied = applyNetOverride(production, text.str());
    if (!file || !applied.config) {
      std::fprintf(stderr, "[net] ignoring override %s: %s\n", path,
                   file ? applied.error.c_str() : "cannot read file");
      return production;
    }
    return *applied.config;
  }();
  return config;
}

std::string dialledAddress(const NetConfig& config, const std::string& address) {
  const auto it = config.connect.find(address);
  return it == config.connect.end() ? address : it->second;
}

}  // namespace korvane::net
