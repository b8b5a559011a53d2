#include "core/bridge_check.h"

#include <gtest/gtest.h>

#include <set>

#include "core/page_scripts.h"

namespace korvane {
namespace {

using nlohmann::json;

const std::string runKey = "0123456789abcdef0123456789abcdef";

BridgeMessage fromTop(std::string key = runKey) {
  return {std::move(key), "set_traffic_lights", json::object(), true, std::nullopt};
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

std::string envelope(const std::string& argsText, const std::string& command = "fetch_json") {
  return json{{"key", "k"}, {"command", command}, {"args", argsText}, {"top", true}}.dump();
}

std::string nested(int depth, const std::string& innermost = "1") {
  return std::string(static_cast<std::size_t>(depth), '[') + innermost +
         std::string(static_cast<std::size_t>(depth), ']');
}

TEST(BridgeCheck, ParsesOnlyWellFormedMessages) {
  const auto message = parseBridgeMessage(envelope(R"({"url":"x"})", "open_url"));
  ASSERT_TRUE(message);
  EXPECT_EQ(message->command, "open_url");
  EXPECT_EQ(message->args, (json{{"url", "x"}}));
  EXPECT_TRUE(message->topFrame);
  EXPECT_FALSE(message->argsError);

  for (const json& bad :
       {json("text"), json::object(), json{{"key", "k"}, {"command", 1}, {"top", true}},
        json{{"key", "k"}, {"command", "c"}, {"args", "{}"}},
        json{{"key", 2}, {"command", "c"}, {"args", "{}"}, {"top", true}},
        // arguments as an object, not as the bridge script's text
        json{{"key", "k"}, {"command", "c"}, {"args", json::object()}, {"top", true}}}) {
    EXPECT_FALSE(parseBridgeMessage(bad.dump())) << bad.dump();
  }
  EXPECT_FALSE(parseBridgeMessage("{\"key\":")) << "cut short";
  EXPECT_FALSE(parseBridgeMessage(nested(100000))) << "a deep message is no message";
}

TEST(BridgeCheck, UnreadableArgumentsAreAnArgumentErrorOfTheCommand) {
  struct Case {
    std::string why;
    std::string argsText;
    std::string error;  // the start of the rejection text
  };
  const std::vector<Case> cases{
      {"10,000 levels deep", R"({"url":)" + nested(10000) + "}",
       "invalid args `url` for command `fetch_json`: nested deeper than 64 levels"},
      {"deep before any argument", nested(200),
       "invalid args `args` for command `fetch_json`: nested deeper than 64 levels"},
      {"a lone surrogate", R"({"url":"https://push2.eastmoney.com/\ud800"})",
       "invalid args `url` for command `fetch_json`: [json.exception.parse_error.101]"},
      {"larger than the limit", R"({"url":")" + std::string(kMaxBridgeArgsBytes, 'a') + "\"}",
       "invalid args `args` for command `fetch_json`: arguments larger than 1048576 bytes"},
      {"not JSON", "{url}", "invalid args `args` for command `fetch_json`: [json.exception"},
  };
  for (const auto& c : cases) {
    const auto message = parseBridgeMessage(envelope(c.argsText));
    ASSERT_TRUE(message) << c.why;
    ASSERT_TRUE(message->argsError) << c.why;
    EXPECT_TRUE(message->argsError->starts_with(c.error)) << c.why << ": " << *message->argsError;
    EXPECT_TRUE(message->args.is_null()) << c.why;
  }
  // The limit itself is still read: 64 levels, a surrogate pair.
  const auto deepest = parseBridgeMessage(envelope(R"({"a":)" + nested(63) + "}"));
  ASSERT_TRUE(deepest);
  EXPECT_FALSE(deepest->argsError) << *deepest->argsError;
  const auto pair = parseBridgeMessage(envelope(R"({"url":"\ud83d\ude00"})"));
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->args["url"], "\U0001F600");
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
