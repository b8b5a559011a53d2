#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "answer.h"

namespace korvane::sim {

// Every endpoint the simulator answers, told apart by host name and path as the real
// services are.
enum class Route {
  EastmoneyKline,
  EastmoneyQuote,
  EastmoneySearch,
  EastmoneyNews,
  EastmoneyList,
  EastmoneyTrends,
  EastmoneyDetails,
  TencentDailyKline,
  TencentMinuteKline,
  TencentNews,
  TencentMinuteQuery,
  TencentFiveDayQuery,
  TencentQuoteLine,
  TencentTradeDetail,
  DohAlidns,
  DohDnspod,
  DohCloudflare,
  UpdateManifest,
  Unknown,
};

const char* routeName(Route route);  // "eastmoney.kline", … (counter and fault keys)
Route findRoute(std::string_view host, std::string_view path);

// The production host names served here (numbered mirrors are covered by a wildcard).
const std::vector<std::string>& productionHosts();
// The fixed addresses of the DNS-over-HTTPS services.
const std::vector<std::string>& dohAddresses();
constexpr const char* kSiteHost = "korvane.tavro.app";

// `addresses` replaces what a DoH answer lists (a polluted answer); empty for the real one.
Answer answerRoute(Route route, const Market& market, const Query& query,
                   const std::vector<std::string>& addresses = {});

bool isQuoteFamilyHost(std::string_view host);
std::string normaliseHost(std::string_view hostHeader);  // lower case, without the port

}  // namespace korvane::sim
