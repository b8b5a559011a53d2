#include "core/bridge_check.h"

#include <gtest/gtest.h>

#include <set>

#include "core/page_scripts.h"

namespace korvane {
namespace {

using nlohmann::json;

const std::string runKey = "0123456789abcdef0123456789abcdef";

BridgeMessage fromTop(std::string key = runKey) {
  return {std::move(key), "set_traffic_lights", json::object(), true};
}

TEST(BridgeCheck, OnlyTheTopFrameOfOurOwnPageWithTheKeyIsHeard) {
  EXPECT_TRUE(acceptBridgeMessage(fromTop(), "korvane://app/index.html", runKey));
  EXPECT_TRUE(acceptBridgeMessage(fromTop(), "korvane://app/", runKey));

  struct Sender {
    std::string why;
    BridgeMessage message;
    std::string viewUri;
  };
  BridgeMessage iframe = fromTop();
  iframe.topFrame = false;
  const std::vector<Sender> refused{
      {"another origin", fromTop(), "https://evil.example/"},
      {"an iframe", iframe, "korvane://app/index.html"},
      {"about:blank", fromTop(), "about:blank"},
      {"data:", fromTop(), "data:text/html,<script>1</script>"},
      {"a page reached by a redirect", fromTop(), "https://push2.eastmoney.com/redirected"},
      {"host prefix", fromTop(), "korvane://app.evil/index.html"},
      {"user info", fromTop(), "korvane://app@evil/index.html"},
      {"user info before our host", fromTop(), "korvane://evil@app.evil/"},
      {"other port", fromTop(), "korvane://app:8080/"},
      {"scheme prefix", fromTop(), "korvane-x://app/"},
      {"http with our host", fromTop(), "http://app/"},
      {"no view address", fromTop(), ""},
      {"wrong key", fromTop("0123456789abcdef0123456789abcdee"), "korvane://app/"},
      {"key prefix", fromTop(runKey.substr(0, 8)), "korvane://app/"},
      {"empty key", fromTop(""), "korvane://app/"},
  };
  for (const auto& s : refused)
    EXPECT_FALSE(acceptBridgeMessage(s.message, s.viewUri, runKey)) << s.why;
  EXPECT_FALSE(acceptBridgeMessage(fromTop(""), "korvane://app/", "")) << "no run key at all";
}

TEST(BridgeCheck, ParsesOnlyWellFormedMessages) {
  const auto message = parseBridgeMessage(
      {{"key", "k"}, {"command", "open_url"}, {"args", {{"url", "x"}}}, {"top", true}});
  ASSERT_TRUE(message);
  EXPECT_EQ(message->command, "open_url");
  EXPECT_EQ(message->args, (json{{"url", "x"}}));
  EXPECT_TRUE(message->topFrame);

  for (const json& bad :
       {json("text"), json::object(), json{{"key", "k"}, {"command", 1}, {"top", true}},
        json{{"key", "k"}, {"command", "c"}}, json{{"key", 2}, {"command", "c"}, {"top", true}}}) {
    EXPECT_FALSE(parseBridgeMessage(bad)) << bad.dump();
  }
}

TEST(BridgeCheck, KeysAreFreshPerRunAndEndUpInTheScript) {
  std::set<std::string> keys;
  for (int i = 0; i < 20; ++i) {
    const auto key = generateBridgeKey();
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), 20u);
  const auto script = bridgeScript(runKey);
  EXPECT_NE(script.find("'" + runKey + "'"), std::string::npos);
  EXPECT_NE(script.find(std::string(bridgeHandlerName)), std::string::npos);
  EXPECT_EQ(script.find("__KORVANE_RUN_KEY__"), std::string::npos);
}

}  // namespace
}  // namespace korvane
