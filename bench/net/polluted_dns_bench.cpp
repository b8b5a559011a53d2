// Time to the first price when the system resolver is polluted for the quote hosts (it
// answers an address that accepts connections and never replies) while DNS over HTTPS
// works: the situation the native gateway exists for. The page asks the gateway first
// (quote snapshot, then K-lines), so the first price arrives with the first call. All
// loopback: a black hole, a DoH resolver answering the real address, a TLS quote server.
// Production time limits. Prints one JSON object.
#include <chrono>
#include <cstdio>
#include <string>

#include "fetch_json.h"
#include "test_servers.h"

using namespace korvane::net;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kQuote =
    "https://push2.eastmoney.com/api/qt/stock/get?secid=1.600000&fields=f43";
constexpr const char* kKline =
    "https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.600000&klt=101";

double timedMs(const std::string& url, const FetchServices& services, bool& ok) {
  const auto started = Clock::now();
  ok = fetchJsonWith(url, services).ok && ok;
  return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

}  // namespace

int main() {
  const int port = testing::freePort();
  NetConfig config = testing::labConfig(port, testing::freePort());
  config.limits = NetLimits{};  // production limits
  testing::BlackHole polluted("127.0.0.91", port);
  testing::TestServer quotes("127.0.0.92", port, testing::answer(200, R"({"rc":0,"data":{}})"));
  testing::TestServer doh("127.0.0.93", port,
                          testing::answer(200, R"({"Answer":[{"type":1,"data":"127.0.0.92"}]})"));
  for (const auto& resolver : config.dohResolvers) config.connect[resolver.address] = "127.0.0.93";
  config.resolve["*"] = {"127.0.0.91"};  // every name the system resolver is asked

  LastGoodSlot slot;
  GatewayMemory memory(config.limits);
  FetchServices services{
      config, &slot, &memory, [](const std::string&) { return std::optional<std::string>(); },
      [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }};
  bool ok = true;
  const double firstPrice = timedMs(kQuote, services, ok);
  const double firstBars = firstPrice + timedMs(kKline, services, ok);
  const double nextQuote = timedMs(kQuote, services, ok);
  std::printf(
      "{\"bench\":\"net-polluted-dns\",\"ok\":%s,\"firstPriceMs\":%.0f,\"firstBarsMs\":%.0f,"
      "\"nextQuoteMs\":%.0f,\"goalFirstPriceMs\":10000,\"before\":27800,\"healthy\":2000,"
      "\"met\":%s}\n",
      ok ? "true" : "false", firstPrice, firstBars, nextQuote,
      ok && firstPrice <= 10000 ? "true" : "false");
  return 0;
}
