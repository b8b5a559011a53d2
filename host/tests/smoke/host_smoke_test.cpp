// Starts the real host under Xvfb with a probe script and checks what the page saw.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct HostRun {
  // Stays -1 when the command could not be started or did not exit normally.
  int status = -1;
  std::string probeLine;
};

// Stands in for the web view's proxy: records the first line of each request and
// answers nothing, so no test traffic leaves the loopback interface.
class RecordingProxy {
 public:
  // The address is left with port 0, so the kernel picks a free one and getsockname reads it back.
  // The thread starts last because serve needs the listening socket.
  RecordingProxy() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), size);
    listen(listener_, 16);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  // Shutting the socket down wakes the thread blocked in accept, which then fails and ends serve.
  // The join has to come after that, or it would wait forever; leaving it out would end the
  // process when the thread object is destroyed.
  ~RecordingProxy() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  int port() const { return port_; }
  // Returns a copy made under the lock, as the serving thread may still be adding lines.
  std::vector<std::string> firstLines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  void serve() {
    while (true) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::array<char, 1024> buffer{};
      // One read of at most 1023 bytes is enough for a request line. The connection is then closed
      // without a reply, so the web view sees its request fail.
      const auto got = recv(connection, buffer.data(), buffer.size() - 1, 0);
      close(connection);
      if (got <= 0) continue;
      const std::string text(buffer.data(), static_cast<std::size_t>(got));
      std::lock_guard lock(mutex_);
      // If no line end was received, find gives npos and the whole text is kept.
      lines_.push_back(text.substr(0, text.find("\r\n")));
    }
  }
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The gateway resolves every name to loopback and dials a closed port there.
void writeLoopbackOverride(const fs::path& file) {
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the host is started and reads it.
  std::ofstream(file) << json{
      {"resolve", {{"*", {"127.0.0.1"}}}},
      {"connect",
       {{"223.5.5.5", "127.0.0.1"}, {"1.12.12.12", "127.0.0.1"}, {"1.1.1.1", "127.0.0.1"}}},
      {"httpsPort", 9},
      {"httpPort", 9}}.dump();
}

HostRun runHost(const fs::path& dataHome, const std::string& probe, int proxyPort) {
  writeLoopbackOverride(dataHome / "net-override.json");
  // These variables are set in the test process itself and reach the host by inheritance through
  // popen, so they must be set before it. They stay set for whatever runs later in this process.
  setenv("KORVANE_NET_OVERRIDE", (dataHome / "net-override.json").c_str(), 1);
  setenv("KORVANE_WEBVIEW_PROXY", ("http://127.0.0.1:" + std::to_string(proxyPort)).c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
  setenv("XDG_CACHE_HOME", (dataHome / "cache").c_str(), 1);
  setenv("KORVANE_TEST_PROBE", probe.c_str(), 1);
  // A screen larger than the window, so that its initial size is not clipped.
  const std::string command =
      std::string("xvfb-run -a -s '-screen 0 1920x1080x24' '") + KORVANE_HOST_BIN + "'";
  FILE* out = popen(command.c_str(), "r");
  HostRun run;
  if (!out) return run;
  std::array<char, 65536> buffer{};
  std::string line;
  while (std::fgets(buffer.data(), buffer.size(), out)) {
    // A probe line longer than the buffer arrives in pieces, which are joined until the newline
    // shows up. Output after the last newline is ignored.
    line += buffer.data();
    if (line.back() != '\n') continue;
    // If several lines start with PROBE, the last one wins. Its newline is dropped.
    if (line.rfind("PROBE", 0) == 0) run.probeLine = line.substr(0, line.size() - 1);
    line.clear();
  }
  const int raw = pclose(out);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

// One data folder and two runs for the whole suite: the first run's record serves every
// check, the second shows what the first one stored.
class HostSmoke : public testing::Test {
 protected:
  // The process id keeps test runs at the same time out of each other's folder.
  static inline const fs::path dataHome =
      fs::temp_directory_path() / ("korvane-smoke-" + std::to_string(getpid()));
  static inline json firstRun;
  static inline std::unique_ptr<RecordingProxy> proxy;

  static void SetUpTestSuite() {
    fs::create_directories(dataHome);
    // The proxy must be listening before the first run, because probe passes its port to the host.
    proxy = std::make_unique<RecordingProxy>();
    firstRun = probe();
  }
  static void TearDownTestSuite() {
    proxy.reset();
    fs::remove_all(dataHome);
  }

  // Starts the host once and returns what the page reported. Failed expectations are recorded but
  // do not stop the run, and a result that is not a JSON object becomes an empty one.
  static json probe() {
    const auto run =
        runHost(dataHome, std::string(KORVANE_SMOKE_DIR) + "/bridge_probe.js", proxy->port());
    EXPECT_EQ(run.status, 0) << run.probeLine;
    EXPECT_EQ(run.probeLine.rfind("PROBE {", 0), 0u) << run.probeLine;
    // Skips the six characters of "PROBE ". The size check keeps substr from throwing on an empty
    // line, and the last argument makes parse return a discarded value instead of throwing on bad
    // JSON.
    const json seen =
        run.probeLine.size() > 6 ? json::parse(run.probeLine.substr(6), nullptr, false) : json();
    return seen.is_object() ? seen : json::object();
  }
};

TEST_F(HostSmoke, PageTalksToTheHostOnlyFromItsTopFrame) {
  const json& seen = firstRun;
  EXPECT_EQ(seen["href"], "korvane://app/index.html");
  EXPECT_EQ(seen["bridge"], true);
  EXPECT_EQ(seen["frozen"], true);

  EXPECT_EQ(seen["trafficLights"], json({{"value", nullptr}}));
  EXPECT_EQ(
      seen["missingUrl"]["error"],
      "invalid args `url` for command `fetch_json`: command fetch_json missing required key url");
  EXPECT_EQ(
      seen["numberUrl"]["error"],
      "invalid args `url` for command `fetch_json`: [json.exception.type_error.302] type must be "
      "string, but is number");
  EXPECT_EQ(seen["unknown"]["error"], "command no_such_command not found");
  // Nesting is limited and reported like other bad arguments, rather than exhausting the stack.
  EXPECT_EQ(seen["deepArgs"]["error"],
            "invalid args `url` for command `fetch_json`: nested deeper than 64 levels");
  EXPECT_EQ(seen["loneSurrogate"]["error"].get<std::string>().rfind(
                "invalid args `url` for command `fetch_json`: [json.exception.parse_error.101]", 0),
            0u)
      << seen["loneSurrogate"];
  // An ordinary command still succeeds after the malformed ones.
  EXPECT_EQ(seen["afterHostile"], json({{"value", nullptr}}));

  // WebKit offers the message channel to frames too; without the key the host refuses them.
  EXPECT_EQ(seen["iframeBridge"], "undefined");
  EXPECT_EQ(seen["iframeForged"], json({{"error", "Error: refused"}}));
  EXPECT_EQ(seen["forgedKey"], json({{"error", "Error: refused"}}));
}

TEST_F(HostSmoke, PageIsServedFromOurSchemeWithThePolicy) {
  const json& seen = firstRun;
  EXPECT_EQ(seen["origin"], "korvane://app");
  EXPECT_EQ(seen["csp"],
            "default-src 'self' ipc: korvane://app; img-src 'self' data: blob:; style-src 'self' "
            "'unsafe-inline'; script-src 'self'; connect-src 'self' ipc: korvane://app "
            "https://push2his.eastmoney.com https://push2.eastmoney.com https:");
  EXPECT_EQ(seen["contentType"], "text/html");
  EXPECT_EQ(seen["moduleLoaded"], true);
  EXPECT_EQ(seen["styleRules"], true);
  EXPECT_EQ(seen["missingStatus"], 404);
}

TEST_F(HostSmoke, WindowKeepsOurPageAndOpensNoOther) {
  const json& seen = firstRun;
  EXPECT_EQ(seen["innerSize"], json::array({1440, 900}));
  EXPECT_EQ(seen["popupOpened"], false);
  EXPECT_EQ(seen["stayedOn"], "korvane://app/index.html");
}

TEST_F(HostSmoke, WebViewNetworkGoesThroughTheGivenProxy) {
  // For an https address a client first asks its proxy for a tunnel with CONNECT. That line alone
  // proves the route, although the proxy never opens the tunnel.
  const auto lines = proxy->firstLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "CONNECT push2his.eastmoney.com:443 HTTP/1.1"),
            lines.end())
      << json(lines).dump();
}

TEST_F(HostSmoke, LocalStorageOutlivesTheRun) {
  EXPECT_TRUE(firstRun["storedBefore"].is_null());
  // This starts the host a second time on the same data folder, where the first run left its
  // value. The first run began with an empty folder and so saw null.
  EXPECT_EQ(probe()["storedBefore"], "kept");
}

TEST(HostStartup, WithoutADisplayStopsWithStatus101) {
  // Runs without xvfb-run and with both display variables removed. Error output is merged in
  // because popen captures standard output only.
  const std::string command =
      std::string("env -u DISPLAY -u WAYLAND_DISPLAY '") + KORVANE_HOST_BIN + "' 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_TRUE(out);
  std::string text;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), out)) text += buffer.data();
  const int raw = pclose(out);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 101) << text;
  EXPECT_NE(text.find("error while running Tavro Korvane"), std::string::npos) << text;
}

}  // namespace
