// Starts the real host under Xvfb with a probe script and checks what the page saw.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

struct HostRun {
  int status = -1;
  std::string probeLine;
};

HostRun runHost(const fs::path& dataHome, const std::string& probe) {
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
    line += buffer.data();
    if (line.back() != '\n') continue;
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
  static inline const fs::path dataHome =
      fs::temp_directory_path() / ("korvane-smoke-" + std::to_string(getpid()));
  static inline json firstRun;

  static void SetUpTestSuite() {
    fs::create_directories(dataHome);
    firstRun = probe();
  }
  static void TearDownTestSuite() { fs::remove_all(dataHome); }

  static json probe() {
    const auto run = runHost(dataHome, std::string(KORVANE_SMOKE_DIR) + "/bridge_probe.js");
    EXPECT_EQ(run.status, 0) << run.probeLine;
    EXPECT_EQ(run.probeLine.rfind("PROBE {", 0), 0u) << run.probeLine;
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
  EXPECT_EQ(seen["hostMark"], "desktop");

  EXPECT_EQ(seen["trafficLights"], json({{"value", nullptr}}));
  EXPECT_EQ(
      seen["missingUrl"]["error"],
      "invalid args `url` for command `fetch_json`: command fetch_json missing required key url");
  EXPECT_EQ(
      seen["numberUrl"]["error"],
      "invalid args `url` for command `fetch_json`: [json.exception.type_error.302] type must be "
      "string, but is number");
  EXPECT_EQ(seen["unknown"]["error"], "command no_such_command not found");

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
  EXPECT_EQ(seen["missingStatus"], 404);
}

TEST_F(HostSmoke, WindowKeepsOurPageAndOpensNoOther) {
  const json& seen = firstRun;
  EXPECT_EQ(seen["innerSize"], json::array({1440, 900}));
  EXPECT_EQ(seen["popupOpened"], false);
  EXPECT_EQ(seen["stayedOn"], "korvane://app/index.html");
}

TEST_F(HostSmoke, LocalStorageOutlivesTheRun) {
  EXPECT_TRUE(firstRun["storedBefore"].is_null());
  EXPECT_EQ(probe()["storedBefore"], "kept");
}

TEST(HostStartup, WithoutADisplayStopsWithStatus101) {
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
