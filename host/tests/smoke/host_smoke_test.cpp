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
  const std::string command = std::string("xvfb-run -a '") + KORVANE_HOST_BIN + "'";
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

class HostSmoke : public testing::Test {
 protected:
  fs::path dataHome = fs::temp_directory_path() / ("korvane-smoke-" + std::to_string(getpid()));
  void SetUp() override { fs::create_directories(dataHome); }
  void TearDown() override { fs::remove_all(dataHome); }

  json probe() {
    const auto run = runHost(dataHome, std::string(KORVANE_SMOKE_DIR) + "/bridge_probe.js");
    EXPECT_EQ(run.status, 0) << run.probeLine;
    EXPECT_EQ(run.probeLine.rfind("PROBE {", 0), 0u) << run.probeLine;
    return run.probeLine.size() > 6 ? json::parse(run.probeLine.substr(6), nullptr, false) : json();
  }
};

TEST_F(HostSmoke, PageTalksToTheHostOnlyFromItsTopFrame) {
  const json seen = probe();
  ASSERT_TRUE(seen.is_object()) << seen.dump();
  EXPECT_EQ(seen["href"], "korvane://app/index.html");
  EXPECT_EQ(seen["bridge"], true);
  EXPECT_EQ(seen["frozen"], true);
  EXPECT_EQ(seen["hostMark"], "desktop");

  EXPECT_EQ(seen["trafficLights"], json({{"value", nullptr}}));
  EXPECT_EQ(
      seen["missingUrl"]["error"],
      "invalid args `url` for command `fetch_json`: command fetch_json missing required key url");
  EXPECT_EQ(seen["numberUrl"]["error"],
            "invalid args `url` for command `fetch_json`: [json.exception.type_error.302] type "
            "must be string, but is "
            "number");
  EXPECT_TRUE(seen["unknown"].contains("error"));

  EXPECT_EQ(
      seen["csp"],
      "default-src 'self' ipc: korvane://app; img-src 'self' data: blob:; style-src 'self' "
      "'unsafe-inline'; "
      "script-src 'self'; connect-src 'self' ipc: korvane://app https://push2his.eastmoney.com "
      "https://push2.eastmoney.com https:");
  EXPECT_EQ(seen["contentType"], "text/html");
  EXPECT_EQ(seen["missingStatus"], 404);

  EXPECT_EQ(seen["iframeBridge"], "undefined");
  // WebKit offers the message channel to frames too; without the key the host refuses them.
  EXPECT_EQ(seen["iframeForged"], json({{"error", "Error: refused"}}));
  EXPECT_EQ(seen["forgedKey"], json({{"error", "Error: refused"}}));
}

TEST_F(HostSmoke, LocalStorageOutlivesTheRun) {
  EXPECT_TRUE(probe()["storedBefore"].is_null());
  EXPECT_EQ(probe()["storedBefore"], "kept");
}

}  // namespace
