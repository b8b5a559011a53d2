/*
 * Checks the command router from the call to the answer without threads, a network or a desktop.
 * RouterRig builds the real command table on fake platform callbacks and queues tasks instead of
 * running them, so a test decides when the pool and the main loop advance. The tests cover the
 * exact rejection texts, the thread each step belongs to, and what reaches the platform.
 */
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

#include "app/command_table.h"

namespace korvane {
namespace {

using nlohmann::json;

// Runs the router with hand-driven queues standing in for the worker pool and main loop.
struct RouterRig {
  // Tasks wait here until drain runs them, which makes the hand-over from pool to main loop
  // visible and repeatable.
  std::deque<Task> pool;
  std::deque<Task> main;
  std::vector<std::string> opened;
  std::optional<std::string> openError;
  // No test reaches the network: the gateway is a stand-in that notes what it was asked.
  std::vector<std::string> fetched;
  std::vector<std::string> copied;
  // Empty means that the platform cannot tell, which the command reports as a failure.
  std::optional<WebProcessMemory> memory;
  // The callbacks capture this rig's address, so a rig must stay where it was built and not be
  // copied or moved. They read openError and memory when called, which lets a test change either
  // between two calls.
  CommandTable table = buildCommandTable({[this](const std::string& url) {
                                            opened.push_back(url);
                                            return openError;
                                          },
                                          [this](const std::string& url) {
                                            fetched.push_back(url);
                                            return CommandResult::failure("offline");
                                          },
                                          [this](const std::string& text) {
                                            copied.push_back(text);
                                            return std::optional<std::string>();
                                          },
                                          [this] { return memory; }});

  std::optional<CommandResult> call(const std::string& name, const json& args,
                                    bool fromMainWebView = true) {
    // Stays empty if the router never replies, so callers can tell silence from a failure. The
    // reply callback holds a reference to this local, which is why both queues are emptied before
    // returning.
    std::optional<CommandResult> answer;
    const Dispatch dispatch{[this](Task t) { pool.push_back(std::move(t)); },
                            [this](Task t) { main.push_back(std::move(t)); }};
    dispatchCommand(table, name, args, CommandContext{fromMainWebView}, dispatch,
                    [&answer](CommandResult r) { answer = std::move(r); });
    // The pool goes first because its tasks post their answers to the main queue. In the opposite
    // order those answers would still be waiting when call returns.
    drain(pool);
    drain(main);
    return answer;
  }

  static void drain(std::deque<Task>& queue) {
    while (!queue.empty()) {
      // The task leaves the queue before it runs, so it may add further tasks to the same queue,
      // and the loop picks them up in this pass.
      auto task = std::move(queue.front());
      queue.pop_front();
      task();
    }
  }
};

struct RejectionCase {
  std::string command;
  json args;
  std::string message;
};

TEST(Router, RejectsBadArgumentsWithTheReaderText) {
  // The texts are compared in full. Null arguments read like an empty object, command names are
  // case-sensitive, and an empty name leaves two spaces in its message.
  const std::vector<RejectionCase> cases{
      {"fetch_json", json::object(),
       "invalid args `url` for command `fetch_json`: command fetch_json missing required key url"},
      {"fetch_json",
       {{"url", 5}},
       "invalid args `url` for command `fetch_json`: [json.exception.type_error.302] type must be "
       "string, but is number"},
      {"fetch_json", nullptr,
       "invalid args `url` for command `fetch_json`: command fetch_json missing required key url"},
      {"diagnose_network",
       {{"link", "https://x"}},
       "invalid args `url` for command `diagnose_network`: command diagnose_network missing "
       "required key url"},
      {"set_traffic_lights", json::object(),
       "invalid args `visible` for command `set_traffic_lights`: command set_traffic_lights "
       "missing required key visible"},
      {"set_traffic_lights",
       {{"visible", "yes"}},
       "invalid args `visible` for command `set_traffic_lights`: [json.exception.type_error.302] "
       "type must be boolean, but "
       "is string"},
      {"open_url",
       {{"url", json::array()}},
       "invalid args `url` for command `open_url`: [json.exception.type_error.302] type must be "
       "string, but is array"},
      {"Fetch_json", {{"url", "https://push2.eastmoney.com/"}}, "command Fetch_json not found"},
      {"", json::object(), "command  not found"},
  };
  for (const auto& c : cases) {
    // A new rig for each case keeps one rejection from affecting the next.
    RouterRig rig;
    const auto answer = rig.call(c.command, c.args);
    ASSERT_TRUE(answer) << c.command;
    EXPECT_FALSE(answer->ok) << c.command;
    EXPECT_EQ(answer->value, c.message) << c.command;
  }
}

TEST(Router, GatewayCommandsRunOnThePoolAndAnswerOnTheMainThread) {
  RouterRig rig;
  std::optional<CommandResult> answer;
  // Dispatched by hand rather than through call, which would empty both queues and hide the states
  // in between.
  const Dispatch dispatch{[&](Task t) { rig.pool.push_back(std::move(t)); },
                          [&](Task t) { rig.main.push_back(std::move(t)); }};
  dispatchCommand(rig.table, "fetch_json", {{"url", "https://push2.eastmoney.com/api"}}, {true},
                  dispatch, [&](CommandResult r) { answer = std::move(r); });
  // Dispatching alone only queues work: one pool task exists, nothing has been fetched and no
  // answer has arrived.
  EXPECT_FALSE(answer);
  ASSERT_EQ(rig.pool.size(), 1u);
  EXPECT_TRUE(rig.fetched.empty());
  RouterRig::drain(rig.pool);
  // The fetch has now happened, but its result waits in the main queue, so the caller hears
  // nothing on the pool thread.
  EXPECT_FALSE(answer);
  EXPECT_EQ(rig.fetched, std::vector<std::string>{"https://push2.eastmoney.com/api"});
  ASSERT_EQ(rig.main.size(), 1u);
  RouterRig::drain(rig.main);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value, "offline");
}

TEST(Router, TrafficLightsAnswerNullOnlyToTheMainWebView) {
  for (const bool visible : {true, false}) {
    RouterRig rig;
    const auto answer = rig.call("set_traffic_lights", {{"visible", visible}});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->ok);
    EXPECT_TRUE(answer->value.is_null());
  }
  RouterRig rig;
  const auto answer = rig.call("set_traffic_lights", {{"visible", true}}, false);
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value, "current webview is not a WebviewWindow");
}

TEST(Router, OpenUrlHandsOnlyCheckedAddressesToTheSystem) {
  RouterRig rig;
  EXPECT_TRUE(rig.call("open_url", {{"url", "https://quote.eastmoney.com/a.html"}})->ok);
  EXPECT_FALSE(rig.call("open_url", {{"url", "file:///etc/passwd"}})->ok);
  // The address is acceptable; the request fails because it names a program to open it with. A
  // null "with" in the next call counts as absent.
  EXPECT_FALSE(rig.call("open_url", {{"url", "https://x.cn/"}, {"with", "firefox"}})->ok);
  EXPECT_TRUE(rig.call("open_url", {{"url", "mailto:a@b.cn"}, {"with", nullptr}})->ok);
  // Holds just the two accepted addresses, so the refused ones were stopped before the platform
  // callback.
  EXPECT_EQ(rig.opened,
            (std::vector<std::string>{"https://quote.eastmoney.com/a.html", "mailto:a@b.cn"}));

  // An error from the platform becomes the text of the rejection, unchanged.
  rig.openError = "no handler";
  const auto failed = rig.call("open_url", {{"url", "https://x.cn/"}});
  EXPECT_FALSE(failed->ok);
  EXPECT_EQ(failed->value, "no handler");
}

TEST(Router, CopyTextAndWebProcessMemoryReachThePlatform) {
  RouterRig rig;
  EXPECT_TRUE(rig.call("copy_text", {{"text", "Tavro Korvane · 应用诊断"}})->ok);
  EXPECT_EQ(rig.copied, std::vector<std::string>{"Tavro Korvane · 应用诊断"});
  EXPECT_FALSE(rig.call("copy_text", {{"text", 1}})->ok);

  const auto unseen = rig.call("web_process_memory", json::object());
  EXPECT_FALSE(unseen->ok);
  EXPECT_EQ(unseen->value, "web process memory is not available");
  rig.memory = WebProcessMemory{123456789, 1};
  const auto seen = rig.call("web_process_memory", json::object());
  ASSERT_TRUE(seen->ok);
  EXPECT_EQ(seen->value, (nlohmann::ordered_json{{"residentBytes", 123456789}, {"processes", 1}}));
}

TEST(Router, ABodyThatThrowsRejectsOnlyItsInvocation) {
  RouterRig rig;
  // Added straight to the table, since the test needs a body that throws on the pool. The router
  // must catch it there and turn it into an answer.
  rig.table["explode"] = {CommandRuns::OnWorkerPool,
                          [](const json&, const CommandContext&) -> CommandResult {
                            throw std::runtime_error("boom");
                          }};
  const auto answer = rig.call("explode", json::object());
  ASSERT_TRUE(answer);
  EXPECT_FALSE(answer->ok);
  EXPECT_EQ(answer->value, "command explode failed: boom");
  // The same rig still serves another command after the exception.
  EXPECT_TRUE(rig.call("set_traffic_lights", {{"visible", true}})->ok);
}

}  // namespace
}  // namespace korvane
