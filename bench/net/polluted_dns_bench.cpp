// Time to the first price, from the first call of the program, in four networks, all on
// loopback with production time limits:
// - healthy: the system resolver and DNS over HTTPS both answer the quote server;
// - polluted: the system resolver answers a black hole (accepts connections, never replies)
//   for every name, DNS over HTTPS answers the real address: the situation the native gateway
//   exists for;
// - polluted, DoH failing: the quote hosts resolve to the black hole, the DoH resolvers are
//   black holes too, and only the alternative quote hosts resolve to the real server;
// - no path: nothing resolves and the DoH resolvers refuse; the figure is the time to the error.
// The page asks the gateway first for the quote snapshot, then the K-lines, so the first
// price arrives with the first call. Prints one JSON object: the figures of each network and
// the goal rows for the summary table.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "fetch_json.h"
#include "test_servers.h"
#include "trust_store.h"

using namespace korvane::net;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kQuote =
    "https://push2.eastmoney.com/api/qt/stock/get?secid=1.600000&fields=f43";
constexpr const char* kKline =
    "https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.600000&klt=101";

constexpr const char* kHole = "127.0.0.91";
constexpr const char* kQuotes = "127.0.0.92";
constexpr const char* kDoh = "127.0.0.93";
constexpr const char* kDohHole = "127.0.0.94";
constexpr const char* kNothing = "127.0.0.95";  // no server: connections are refused

// The figures of the first calls of the program in one network.
struct Run {
  bool ok = true;
  double firstPriceMs = 0;
  double firstBarsMs = 0;
  double nextQuoteMs = 0;
};

double timedMs(const std::string& url, const FetchServices& services, bool& ok) {
  const auto started = Clock::now();
  ok = fetchJsonWith(url, services).ok && ok;
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

Run firstCalls(const NetConfig& config) {
  LastGoodSlot slot;
  GatewayMemory memory(config.limits);
  const FetchServices services{
      config, &slot, &memory, [](const std::string&) { return std::optional<std::string>(); },
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }};
  Run run;
  run.firstPriceMs = timedMs(kQuote, services, run.ok);
  run.firstBarsMs = run.firstPriceMs + timedMs(kKline, services, run.ok);
  run.nextQuoteMs = timedMs(kQuote, services, run.ok);
  return run;
}

NetConfig network(NetConfig config, const std::string& dohServer,
                  const std::map<std::string, std::vector<std::string>>& resolve) {
  for (const auto& resolver : config.dohResolvers) config.connect[resolver.address] = dohServer;
  config.resolve = resolve;
  return config;
}

std::string runJson(const Run& run) {
  char text[200];
  std::snprintf(text, sizeof text,
                "{\"ok\":%s,\"firstPriceMs\":%.0f,\"firstBarsMs\":%.0f,\"nextQuoteMs\":%.0f}",
                run.ok ? "true" : "false", run.firstPriceMs, run.firstBarsMs, run.nextQuoteMs);
  return text;
}

std::string goalJson(const char* name, double ours, double baseline, const char* goal, bool met) {
  char text[400];
  std::snprintf(text, sizeof text,
                "{\"name\":\"%s\",\"ours\":%.0f,\"baseline\":%.0f,\"unit\":\"ms\",\"goal\":\"%s\","
                "\"met\":%s}",
                name, ours, baseline, goal, met ? "true" : "false");
  return text;
}

}  // namespace

int main() {
  const int port = testing::freePort();
  NetConfig lab = testing::labConfig(port, testing::freePort());
  lab.limits = NetLimits{};      // production limits
  sharedTrustStore(lab.caFile);  // read once per process: not the first network's cost alone
  testing::BlackHole hole(kHole, port);
  testing::BlackHole dohHole(kDohHole, port);
  testing::TestServer quotes(kQuotes, port, testing::answer(200, R"({"rc":0,"data":{}})"));
  testing::TestServer doh(kDoh, port,
                          testing::answer(200, R"({"Answer":[{"type":1,"data":"127.0.0.92"}]})"));

  const Run healthy = firstCalls(network(lab, kDoh, {{"*", {kQuotes}}}));
  const Run polluted = firstCalls(network(lab, kDoh, {{"*", {kHole}}}));
  const Run dohFailing = firstCalls(network(
      lab, kDohHole,
      {{"*", {kQuotes}}, {"push2.eastmoney.com", {kHole}}, {"push2his.eastmoney.com", {kHole}}}));
  const Run noPath = firstCalls(network(lab, kNothing, {{"*", {}}}));

  // Before racing, a lying resolver cost one whole 4 s attempt (5.2-5.5 s measured outside
  // against 1.2-1.7 s healthy); the error without any path came as fast as the lookups failed.
  const double goalMs = 2500, overHealthyMs = 1000;
  const auto nearHealthy = [&](const Run& run) {
    return run.ok && run.firstPriceMs <= goalMs &&
           run.firstPriceMs <= healthy.firstPriceMs + overHealthyMs;
  };
  std::printf(
      "{\"bench\":\"net-polluted-dns\",\"healthy\":%s,\"polluted\":%s,\"pollutedDohFailing\":%s,"
      "\"noPath\":%s,\"goalRows\":[%s,%s,%s]}\n",
      runJson(healthy).c_str(), runJson(polluted).c_str(), runJson(dohFailing).c_str(),
      runJson(noPath).c_str(),
      goalJson("first price, polluted system DNS, DoH working (vs healthy)", polluted.firstPriceMs,
               healthy.firstPriceMs, "<= 2500 ms and <= healthy + 1000 ms", nearHealthy(polluted))
          .c_str(),
      goalJson("first price, polluted DNS, DoH failing, alternative hosts clean (vs healthy)",
               dohFailing.firstPriceMs, healthy.firstPriceMs, "<= 2500 ms and <= healthy + 1000 ms",
               nearHealthy(dohFailing))
          .c_str(),
      goalJson("error with no network path (vs healthy first price)", noPath.firstPriceMs,
               healthy.firstPriceMs, "an error, <= 1000 ms",
               !noPath.ok && noPath.firstPriceMs <= 1000)
          .c_str());
  return 0;
}
