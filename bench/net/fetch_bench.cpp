// fetch_json of a 100 KB body from a loopback TLS server through a pinned address, against
// a plain libcurl GET of the same URL on a fresh connection; both trust the same roots.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fetch_json.h"
#include "system_proxy.h"
#include "test_pki.h"
#include "test_servers.h"

using namespace korvane::net;
using Clock = std::chrono::steady_clock;

namespace {

// The host here must match both the resolve key and the pin built in main, or the calls would
// leave loopback.
constexpr const char* kUrl = "https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.600000";
constexpr const char* kAddress = "127.0.0.60";

// Reports every byte as consumed, since libcurl aborts the transfer when the callback returns a
// different count.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The system roots plus the test CA in one file, so the plain GET verifies against the
// same set of roots as fetch_json does.
std::string combinedRoots() {
  const std::string path = testing::testPki().caFile + ".all";
  // The stream is closed when this function returns, so the file is complete before libcurl opens
  // it.
  std::ofstream out(path);
  out << std::ifstream("/etc/ssl/certs/ca-certificates.crt").rdbuf() << "\n"
      << std::ifstream(testing::testPki().caFile).rdbuf();
  return path;
}

// A new easy handle per call means no connection is reused, so each sample pays for the TCP and
// TLS handshakes again.
bool plainGet(const std::string& pin, const std::string& roots) {
  CURL* easy = curl_easy_init();
  curl_slist* pins = curl_slist_append(nullptr, pin.c_str());
  curl_easy_setopt(easy, CURLOPT_URL, kUrl);
  // Changes only where the socket connects; SNI and certificate checks still use the host in the
  // URL.
  curl_easy_setopt(easy, CURLOPT_CONNECT_TO, pins);
  curl_easy_setopt(easy, CURLOPT_CAINFO, roots.c_str());
  // An empty string turns proxies off, even those set in environment variables.
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard);
  const bool ok = curl_easy_perform(easy) == CURLE_OK;
  // libcurl does not copy the list, so it must stay alive until the transfer is over.
  curl_slist_free_all(pins);
  curl_easy_cleanup(easy);
  return ok;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // For an even count this is the upper of the two middle values: 200 samples give index 100, the
  // 101st smallest.
  return values[values.size() / 2];
}

}  // namespace

// Exits with 0 when the goal is met, 1 when a call fails and 2 when the ratio is above 1.15.
int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::atoi(argv[1]) : 200;
  const int port = testing::freePort();
  testing::TestServer server(kAddress, port, testing::answer(200, std::string(100 * 1024, '7')));

  FetchServices services;
  services.config = testing::labConfig(port, testing::freePort());
  services.config.resolve["push2his.eastmoney.com"] = {kAddress};
  // The services hold plain pointers to slot and memory, so both must outlive the loop; all
  // fetch_json calls share them.
  LastGoodSlot slot;
  services.lastGood = &slot;
  GatewayMemory memory(services.config.limits);
  services.memory = &memory;
  services.readProxy = readSystemProxyFor;
  services.log = [](const std::string&) {};
  // The format is host:port:connect-host:connect-port, with 443 being the default port of the
  // https URL.
  const std::string pin =
      std::string("push2his.eastmoney.com:443:") + kAddress + ":" + std::to_string(port);
  const std::string roots = combinedRoots();

  std::vector<double> fetchMs, plainMs;
  // Both sides alternate within one loop, so a change in machine load affects their medians alike.
  for (int i = 0; i < calls; ++i) {
    auto started = Clock::now();
    if (!fetchJsonWith(kUrl, services).ok) return std::fprintf(stderr, "fetch_json failed\n"), 1;
    fetchMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    started = Clock::now();
    if (!plainGet(pin, roots)) return std::fprintf(stderr, "plain GET failed\n"), 1;
    plainMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::remove(roots.c_str());
  const double ratio = median(fetchMs) / median(plainMs);
  std::printf("fetch_json 100 KB via pinned address: median %.2f ms over %d calls\n",
              median(fetchMs), calls);
  std::printf("plain libcurl GET of the same URL:   median %.2f ms\n", median(plainMs));
  std::printf("ratio %.3f (goal <= 1.15)\n", ratio);
  return ratio <= 1.15 ? 0 : 2;
}
