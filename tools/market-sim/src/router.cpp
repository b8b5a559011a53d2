/*
 * Decides which simulated endpoint a request means and produces its answer. findRoute turns the
 * host into a service key through hostService and then matches the path within that service;
 * answerRoute hands the resulting Route to the Eastmoney or Tencent handlers, or answers
 * DNS-over-HTTPS and update requests here. Hosts are compared exactly, so a raw Host header has to
 * pass through normaliseHost first. The DNS answers use the same host table, so a name resolves
 * just when hostService knows it, unless replacement addresses are given.
 */
#include "router.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "eastmoney.h"
#include "tencent.h"

namespace korvane::sim {

namespace {

// Entries carry no leading dot; isQuoteFamilyHost checks for the dot itself.
constexpr std::string_view kQuoteFamily[] = {"push2.eastmoney.com", "push2his.eastmoney.com",
                                             "push2delay.eastmoney.com"};

// Empty text counts as not numeric, so a host with an empty first label, such as one starting with
// a dot, is refused.
bool isDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Several hosts may share one key, as a DNS service's name and its fixed address do, so findRoute
// needs one branch per service. An empty result means the host is not served. A key returned here
// has to be spelled the same in findRoute, since nothing but string comparison ties the two
// together.
std::string_view hostService(std::string_view host) {
  if (isQuoteFamilyHost(host)) return "eastmoney-quote";
  if (host == "searchapi.eastmoney.com") return "eastmoney-search";
  if (host == "np-listapi.eastmoney.com") return "eastmoney-news";
  if (host == "proxy.finance.qq.com") return "tencent-proxy";
  if (host == "ifzq.gtimg.cn") return "tencent-quote";
  if (host == "web.ifzq.gtimg.cn") return "tencent-web";
  if (host == "qt.gtimg.cn") return "tencent-qt";
  if (host == "stock.gtimg.cn") return "tencent-stock";
  if (host == "dns.alidns.com" || host == "223.5.5.5") return "alidns";
  if (host == "doh.pub" || host == "1.12.12.12") return "dnspod";
  if (host == "cloudflare-dns.com" || host == "1.1.1.1") return "cloudflare";
  if (host == kSiteHost) return "site";
  return "";
}

// dohAnswer puts a final dot on the name, while the host table has none, so one dot is dropped
// before the lookup. The comparison is case-sensitive.
bool isKnownName(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return !hostService(name).empty();
}

// Cloudflare and DNSPod list "Question" as an array, AliDNS as one object.
Answer dohAnswer(bool aliStyle, const Query& query, const std::vector<std::string>& polluted) {
  // The outcome is settled in this order: missing name, replacement addresses, unknown name, known
  // name. Except for the missing name, which gives a plain 400, the steps fill in the same JSON
  // skeleton.
  std::string name = queryValue(query, "name");
  if (name.empty()) return {400, "application/json", R"({"error":"missing name"})"};
  const std::string type = queryValue(query, "type", "A");
  // The type may come as a name or a number: A or 1 gives 1, AAAA or 28 gives 28, and anything
  // else gives 0, which later yields no records.
  const int typeCode = type == "A" || type == "1" ? 1 : type == "AAAA" || type == "28" ? 28 : 0;
  // The dot is added before the question is built, so question and records carry the same fully
  // qualified name.
  if (name.back() != '.') name += '.';
  const nlohmann::json question = {{"name", name}, {"type", typeCode}};
  nlohmann::json answer = {{"Status", 0},
                           {"TC", false},
                           {"RD", true},
                           {"RA", true},
                           {"AD", false},
                           {"CD", false},
                           {"Question", aliStyle ? question : nlohmann::json::array({question})}};
  // Replacement addresses win over everything below: they are returned as A records for any name,
  // even an unknown one, and whatever type was asked for.
  if (!polluted.empty()) {
    nlohmann::json records = nlohmann::json::array();
    for (const std::string& address : polluted) {
      records.push_back({{"name", name}, {"type", 1}, {"TTL", 60}, {"data", address}});
    }
    answer["Answer"] = records;
    return jsonAnswer(answer.dump());
  }
  // Status 3 is NXDOMAIN. Such an answer carries a record of type 6 (SOA) in its authority
  // section, as negative DNS answers do.
  if (!isKnownName(name)) {
    answer["Status"] = 3;
    answer["Authority"] = nlohmann::json::array(
        {{{"name", "com."},
          {"type", 6},
          {"TTL", 900},
          {"data",
           "a.gtld-servers.net. nstld.verisign-grs.com. 1765000000 1800 900 604800 86400"}}});
    return jsonAnswer(answer.dump());
  }
  // For a known name only type A gets records. Other types leave the list empty, so the reply has
  // status 0 and no Answer field, which is how DNS says that the name exists without data of that
  // type.
  nlohmann::json records = nlohmann::json::array();
  if (typeCode == 1) {
    // The quote hosts sit behind a CDN name, as they do for real.
    if (isQuoteFamilyHost(std::string_view(name).substr(0, name.size() - 1))) {
      // Type 5 is a CNAME; it is placed ahead of the address record, as resolvers list an alias
      // before its target.
      records.push_back({{"name", name},
                         {"type", 5},
                         {"TTL", 300},
                         {"data", "push2.eastmoney.com.cdn.dnsv1.com."}});
    }
    // The loopback address leads clients that trust this answer back to the local machine, where
    // they can reach the simulator under the real host name.
    records.push_back({{"name", name}, {"type", 1}, {"TTL", 300}, {"data", "127.0.0.1"}});
  }
  if (!records.empty()) answer["Answer"] = records;
  return jsonAnswer(answer.dump());
}

// The answer is fixed and ignores the query. Windows and Linux have relative download paths and
// macOS a full address, so a client has to cope with both forms.
Answer updateManifest() {
  const nlohmann::json manifest = {
      {"version", "1.6.2"},
      {"notes", "新增多窗口模板分享，修复若干行情刷新问题。"},
      {"publishedAt", "2026-12-01T08:00:00Z"},
      {"platforms",
       {{"windows", {{"url", "downloads/Tavro-Korvane-1.6.2-setup.exe"}, {"size", 48213504}}},
        {"linux", {{"url", "downloads/tavro-korvane_1.6.2_amd64.deb"}, {"size", 50331648}}},
        {"macos",
         {{"url", "https://korvane.tavro.app/downloads/Tavro-Korvane-1.6.2.dmg"},
          {"size", 52428800}}}}}};
  return jsonAnswer(manifest.dump());
}

}  // namespace

// Accepts a family host itself or one with purely numeric labels in front. For
// 33.push2.eastmoney.com the family is cut off, the rest "33." loses its dot, and "33" passes the
// digit test; a prefix such as "abc." fails it.
bool isQuoteFamilyHost(std::string_view host) {
  for (const std::string_view family : kQuoteFamily) {
    if (host == family) return true;
    // A valid prefix needs at least one character and a dot, so a host that is longer by just one
    // character cannot match.
    if (host.size() <= family.size() + 1 || !host.ends_with(family)) continue;
    std::string_view labels = host.substr(0, host.size() - family.size());
    // Without this test a host that merely ends in the same letters, such as
    // 12push2.eastmoney.com, would pass as a mirror.
    if (labels.back() != '.') continue;
    labels.remove_suffix(1);
    bool ok = true;
    // Labels are checked from left to right, and the first one that is not numeric ends the loop.
    while (ok && !labels.empty()) {
      const size_t dot = labels.find('.');
      ok = isDigits(labels.substr(0, dot));
      labels = dot == std::string_view::npos ? std::string_view{} : labels.substr(dot + 1);
    }
    if (ok) return true;
  }
  return false;
}

// Cuts at the last colon, so QT.gtimg.cn:443 becomes qt.gtimg.cn. A header with a closing bracket
// is left uncut, because its colons can belong to an IPv6 address.
std::string normaliseHost(std::string_view hostHeader) {
  std::string host(hostHeader.substr(0, hostHeader.rfind(':') == std::string_view::npos ||
                                                hostHeader.find(']') != std::string_view::npos
                                            ? hostHeader.size()
                                            : hostHeader.rfind(':')));
  // The cast matters: tolower is undefined for negative values, which a plain char can hold for
  // bytes above 127.
  for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

// The switch has no default, so compilers can warn when a new Route lacks a name. The return after
// it serves values outside the enumeration.
const char* routeName(Route route) {
  switch (route) {
    case Route::EastmoneyKline:
      return "eastmoney.kline";
    case Route::EastmoneyQuote:
      return "eastmoney.quote";
    case Route::EastmoneySearch:
      return "eastmoney.search";
    case Route::EastmoneyNews:
      return "eastmoney.news";
    case Route::EastmoneyList:
      return "eastmoney.clist";
    case Route::EastmoneyTrends:
      return "eastmoney.trends";
    case Route::EastmoneyDetails:
      return "eastmoney.details";
    case Route::TencentMinuteQuery:
      return "tencent.minute";
    case Route::TencentFiveDayQuery:
      return "tencent.fiveday";
    case Route::TencentQuoteLine:
      return "tencent.qt";
    case Route::TencentTradeDetail:
      return "tencent.detail";
    case Route::TencentDailyKline:
      return "tencent.fqkline";
    case Route::TencentMinuteKline:
      return "tencent.mkline";
    case Route::TencentNews:
      return "tencent.news";
    case Route::DohAlidns:
      return "doh.alidns";
    case Route::DohDnspod:
      return "doh.dnspod";
    case Route::DohCloudflare:
      return "doh.cloudflare";
    case Route::UpdateManifest:
      return "update.manifest";
    case Route::Unknown:
      return "unknown";
  }
  return "unknown";
}

// Apart from the quote line and the update manifest, paths must match in full, so a query string
// has to be split off before the call. A known host with an unlisted path gives Unknown, just like
// an unknown host.
Route findRoute(std::string_view host, std::string_view path) {
  const std::string_view service = hostService(host);
  if (service == "eastmoney-quote") {
    if (path == "/api/qt/stock/kline/get") return Route::EastmoneyKline;
    if (path == "/api/qt/stock/get") return Route::EastmoneyQuote;
    if (path == "/api/qt/clist/get") return Route::EastmoneyList;
    if (path == "/api/qt/stock/trends2/get") return Route::EastmoneyTrends;
    if (path == "/api/qt/stock/details/get") return Route::EastmoneyDetails;
  } else if (service == "eastmoney-search") {
    if (path == "/api/suggest/get") return Route::EastmoneySearch;
  } else if (service == "eastmoney-news") {
    if (path == "/comm/web/getListInfo") return Route::EastmoneyNews;
  } else if (service == "tencent-proxy") {
    // The proxy host serves the same Tencent endpoints under an extra /ifzqgtimg prefix, plus the
    // news search.
    if (path == "/ifzqgtimg/appstock/app/fqkline/get") return Route::TencentDailyKline;
    if (path == "/ifzqgtimg/appstock/app/kline/mkline") return Route::TencentMinuteKline;
    if (path == "/ifzqgtimg/appstock/news/info/search") return Route::TencentNews;
    if (path == "/ifzqgtimg/appstock/app/minute/query") return Route::TencentMinuteQuery;
    if (path == "/ifzqgtimg/appstock/app/day/query") return Route::TencentFiveDayQuery;
  } else if (service == "tencent-quote" || service == "tencent-web") {
    // Both Tencent hosts share these paths, but minute candles are answered on the quote host
    // alone.
    if (path == "/appstock/app/fqkline/get") return Route::TencentDailyKline;
    if (path == "/appstock/app/minute/query") return Route::TencentMinuteQuery;
    if (path == "/appstock/app/day/query") return Route::TencentFiveDayQuery;
    if (service == "tencent-quote" && path == "/appstock/app/kline/mkline")
      return Route::TencentMinuteKline;
  } else if (service == "tencent-qt") {
    // Here the request parameters are part of the path itself, so only its beginning can be
    // compared.
    if (path.starts_with("/q=")) return Route::TencentQuoteLine;
  } else if (service == "tencent-stock") {
    if (path == "/data/index.php") return Route::TencentTradeDetail;
  } else if (service == "alidns") {
    if (path == "/resolve") return Route::DohAlidns;
  } else if (service == "dnspod") {
    if (path == "/dns-query" || path == "/resolve") return Route::DohDnspod;
  } else if (service == "cloudflare") {
    if (path == "/dns-query") return Route::DohCloudflare;
  } else if (service == "site") {
    // Matching the end of the path accepts the manifest in any directory of the site.
    if (path.ends_with("/latest.json")) return Route::UpdateManifest;
  }
  return Route::Unknown;
}

// Each plain name here also has to be known to hostService, or requests to it would end as
// Unknown. The list is built on the first call and lives until the program ends, so the reference
// can be kept.
const std::vector<std::string>& productionHosts() {
  static const std::vector<std::string> hosts = {"push2his.eastmoney.com",
                                                 "push2.eastmoney.com",
                                                 "push2delay.eastmoney.com",
                                                 "*.push2.eastmoney.com",
                                                 "searchapi.eastmoney.com",
                                                 "np-listapi.eastmoney.com",
                                                 "proxy.finance.qq.com",
                                                 "ifzq.gtimg.cn",
                                                 "web.ifzq.gtimg.cn",
                                                 "qt.gtimg.cn",
                                                 "stock.gtimg.cn",
                                                 "dns.alidns.com",
                                                 "doh.pub",
                                                 "cloudflare-dns.com",
                                                 kSiteHost};
  return hosts;
}

// hostService maps these addresses to the same services as their names, so a request sent straight
// to an address finds the same route.
const std::vector<std::string>& dohAddresses() {
  static const std::vector<std::string> addresses = {"223.5.5.5", "1.12.12.12", "1.1.1.1"};
  return addresses;
}

// Only the DNS routes look at addresses; the others ignore it. A new Route needs a case here as
// well as in findRoute and routeName, otherwise it falls through to the not-found answer.
Answer answerRoute(Route route, const Market& market, const Query& query,
                   const std::vector<std::string>& addresses) {
  switch (route) {
    case Route::EastmoneyKline:
      return eastmoneyKlines(market, query);
    case Route::EastmoneyQuote:
      return eastmoneyQuote(market, query);
    case Route::EastmoneySearch:
      return eastmoneySearch(market.universe, query);
    case Route::EastmoneyNews:
      return eastmoneyNews(market, query);
    case Route::EastmoneyList:
      return eastmoneyList(market.universe, query);
    case Route::EastmoneyTrends:
      return eastmoneyTrends(market, query);
    case Route::EastmoneyDetails:
      return eastmoneyDetails(market, query);
    case Route::TencentMinuteQuery:
      return tencentMinuteQuery(market, query);
    case Route::TencentFiveDayQuery:
      return tencentFiveDayQuery(market, query);
    case Route::TencentQuoteLine:
      return tencentQuoteLine(market, query);
    case Route::TencentTradeDetail:
      return tencentTradeDetail(market, query);
    case Route::TencentDailyKline:
      return tencentDailyKlines(market, query);
    case Route::TencentMinuteKline:
      return tencentMinuteKlines(market, query);
    case Route::TencentNews:
      return tencentNews(market, query);
    case Route::DohAlidns:
      return dohAnswer(true, query, addresses);
    // Both services list the question as an array, so they share one form; the flag is true for
    // AliDNS alone.
    case Route::DohDnspod:
    case Route::DohCloudflare:
      return dohAnswer(false, query, addresses);
    case Route::UpdateManifest:
      return updateManifest();
    case Route::Unknown:
      return notFound();
  }
  return notFound();
}

}  // namespace korvane::sim
