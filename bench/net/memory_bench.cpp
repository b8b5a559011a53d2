// Resident memory after 12 oversized answers in a row (each larger than the body cap),
// fetched the way the host does: calls spread over eight worker threads, each call racing
// its candidates. The baseline is a plain libcurl GET of the same URL on the same threads,
// collecting the body under the same cap. Each side runs in a process of its own forked
// from the one serving the answers; the figure is what its resident set grew by from
// before the first call to after the last answer. Prints one JSON object.
#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fetch_json.h"
#include "test_pki.h"
#include "test_servers.h"

using namespace korvane::net;

namespace {

constexpr const char* kUrl = "https://push2his.eastmoney.com/api/qt/stock/kline/get?secid=1.600000";
constexpr int kAnswers = 12;
constexpr int kThreads = 8;
const std::vector<std::string> kAddresses = {"127.0.0.81", "127.0.0.82", "127.0.0.83"};

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Runs `call` kAnswers times over kThreads threads, all at once as the page's polls come.
template <class Call>
void onWorkerThreads(Call call) {
  std::atomic<int> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      while (next++ < kAnswers) call();
    });
  }
  for (auto& thread : threads) thread.join();
}

struct Capped {
  std::string body;
  std::size_t cap;
};

std::size_t keepUnderCap(char* data, std::size_t size, std::size_t count, void* user) {
  auto* capped = static_cast<Capped*>(user);
  if (capped->body.size() + size * count > capped->cap) return 0;
  capped->body.append(data, size * count);
  return size * count;
}

void plainGet(const NetConfig& config, const std::string& roots) {
  CURL* easy = curl_easy_init();
  const std::string pin =
      "push2his.eastmoney.com:443:" + kAddresses[0] + ":" + std::to_string(config.httpsPort);
  curl_slist* pins = curl_slist_append(nullptr, pin.c_str());
  Capped capped{{}, config.limits.maxBodyBytes};
  curl_easy_setopt(easy, CURLOPT_URL, kUrl);
  curl_easy_setopt(easy, CURLOPT_CONNECT_TO, pins);
  curl_easy_setopt(easy, CURLOPT_CAINFO, roots.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keepUnderCap);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &capped);
  curl_easy_perform(easy);
  curl_slist_free_all(pins);
  curl_easy_cleanup(easy);
}

// Runs one side in a child process and reads back its resident megabytes.
template <class Side>
double inChild(Side side) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const double before = residentMb();
    side();
    const double mb = residentMb() - before;
    if (write(fds[1], &mb, sizeof mb) != sizeof mb) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  double mb = -1;
  if (read(fds[0], &mb, sizeof mb) != sizeof mb) mb = -1;
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return mb;
}

}  // namespace

int main() {
  curl_global_init(CURL_GLOBAL_ALL);
  const int port = testing::freePort();
  NetConfig config = testing::labConfig(port, testing::freePort());
  // Chunked, without a length up front: only reading it shows the body is too large.
  const std::size_t oversized = config.limits.maxBodyBytes + 1024 * 1024;
  const testing::Handler chunked = [oversized](const httplib::Request&,
                                               httplib::Response& response) {
    response.set_chunked_content_provider("application/json",
                                          [oversized](std::size_t offset, httplib::DataSink& sink) {
                                            static const std::string block(64 * 1024, '7');
                                            if (offset >= oversized) {
                                              sink.done();
                                              return true;
                                            }
                                            return sink.write(block.data(), block.size());
                                          });
  };
  std::vector<std::unique_ptr<testing::TestServer>> servers;
  for (const auto& address : kAddresses)
    servers.push_back(std::make_unique<testing::TestServer>(address, port, chunked));
  config.resolve["push2his.eastmoney.com"] = kAddresses;
  config.limits.attempt = std::chrono::milliseconds(15000);
  config.limits.overall = std::chrono::milliseconds(60000);
  const std::string roots = testing::testPki().caFile;

  const double gateway = inChild([&] {
    LastGoodSlot slot;
    GatewayMemory memory(config.limits);
    FetchServices services{config, &slot, &memory,
                           [](const std::string&) { return std::optional<std::string>(); },
                           [](const std::string&) {}};
    onWorkerThreads([&] {
      // Each call is a fresh one, as the page's retries after the cooldown would be.
      memory.failedHosts.succeeded("push2his.eastmoney.com");
      fetchJsonWith(kUrl, services);
    });
  });
  const double plain = inChild([&] { onWorkerThreads([&] { plainGet(config, roots); }); });
  const double ratio = gateway / plain;
  std::printf(
      "{\"bench\":\"net-memory\",\"answers\":%d,\"threads\":%d,\"bodyCapMb\":%zu,"
      "\"residentGrowthMb\":%.1f,\"plainLibcurlGrowthMb\":%.1f,\"ratio\":%.3f,\"goalMb\":120,"
      "\"goalRatio\":1.1,\"met\":%s}\n",
      kAnswers, kThreads, config.limits.maxBodyBytes / 1048576, gateway, plain, ratio,
      gateway <= 120 && ratio <= 1.1 ? "true" : "false");
  return 0;
}
