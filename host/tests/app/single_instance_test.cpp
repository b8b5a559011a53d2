// Two launches of the terminal on one desktop session (a private session bus and an Xvfb
// display, given by the test's command): the second hands over to the first and exits, and
// the first window comes to the top with the keyboard focus. One window stays on the display.
// GoogleTest comes before Xlib, whose macros (None, Bool) would rewrite its names.
// clang-format off
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
// clang-format on
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/identity.h"

namespace {

namespace fs = std::filesystem;

// Waits for a condition, checking it every 50 ms, for at most `limit`.
bool waitFor(const std::function<bool()>& condition,
             std::chrono::seconds limit = std::chrono::seconds(90)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The host on a throwaway data folder; its network ends on closed loopback ports.
pid_t launchHost(const fs::path& home, const std::string& errorLog) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / "cache").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  setenv("KORVANE_NET_OVERRIDE", (home / "net-override.json").c_str(), 1);
  setenv("KORVANE_WEBVIEW_PROXY", "http://127.0.0.1:9", 1);
  unsetenv("KORVANE_TEST_PROBE");
  if (!freopen((home / errorLog).c_str(), "w", stderr)) _exit(126);
  execl(KORVANE_HOST_BIN, KORVANE_HOST_BIN, static_cast<char*>(nullptr));
  _exit(127);
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string startupWmClass() {
  std::ifstream entry(KORVANE_DESKTOP_ENTRY);
  for (std::string line; std::getline(entry, line);)
    if (line.rfind("StartupWMClass=", 0) == 0) return line.substr(15);
  return "";
}

std::string windowClass(Display* display, Window window) {
  XClassHint hint{};
  if (!XGetClassHint(display, window, &hint)) return "";
  std::string name = hint.res_class ? hint.res_class : "";
  XFree(hint.res_name);
  XFree(hint.res_class);
  return name;
}

// Top-level windows on screen, bottom to top.
std::vector<Window> viewableTopLevels(Display* display) {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> shown;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
    return shown;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable)
      shown.push_back(children[i]);
  }
  XFree(children);
  return shown;
}

std::vector<Window> windowsOfClass(Display* display, const std::string& name) {
  std::vector<Window> found;
  for (const Window window : viewableTopLevels(display))
    if (windowClass(display, window) == name) found.push_back(window);
  return found;
}

bool focusedAndOnTop(Display* display, Window window) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  const auto shown = viewableTopLevels(display);
  return focus == window && !shown.empty() && shown.back() == window;
}

std::optional<int> exitStatusWithin(pid_t pid) {
  int raw = 0;
  const bool ended = waitFor([&] { return waitpid(pid, &raw, WNOHANG) == pid; });
  if (!ended) return std::nullopt;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

class SingleInstance : public testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("korvane-single-" + std::to_string(getpid()));
    fs::create_directories(home);
    std::ofstream(home / "net-override.json") << nlohmann::json{
        {"resolve", {{"*", {"127.0.0.1"}}}},
        {"connect",
         {{"223.5.5.5", "127.0.0.1"}, {"1.12.12.12", "127.0.0.1"}, {"1.1.1.1", "127.0.0.1"}}},
        {"httpsPort", 9},
        {"httpPort", 9}}.dump();
    display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr) << "the test runs under Xvfb";
  }
  void TearDown() override {
    if (first > 0) {
      kill(first, SIGTERM);
      waitpid(first, nullptr, 0);
    }
    if (display) XCloseDisplay(display);
    fs::remove_all(home);
  }

  fs::path home;
  Display* display = nullptr;
  pid_t first = -1;
};

TEST_F(SingleInstance, SecondLaunchRaisesTheRunningWindowAndExits) {
  ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "the test runs on a session bus";
  const std::string appClass = startupWmClass();
  ASSERT_EQ(appClass, korvane::identity::identifier)
      << "the desktop entry matches windows by the application id";

  first = launchHost(home, "first.log");
  ASSERT_TRUE(waitFor([&] { return windowsOfClass(display, appClass).size() == 1; }))
      << readFile(home / "first.log");
  const Window terminal = windowsOfClass(display, appClass).front();

  // Another program's window covers the terminal and holds the keyboard.
  const int screen = DefaultScreen(display);
  const Window cover =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0,
                          static_cast<unsigned>(DisplayWidth(display, screen)),
                          static_cast<unsigned>(DisplayHeight(display, screen)), 0, 0, 0);
  XMapRaised(display, cover);
  XSync(display, False);
  ASSERT_TRUE(waitFor([&] {
    XSetInputFocus(display, cover, RevertToParent, CurrentTime);
    XSync(display, False);
    return focusedAndOnTop(display, cover);
  }));

  const pid_t second = launchHost(home, "second.log");
  const auto secondStatus = exitStatusWithin(second);
  if (!secondStatus) kill(second, SIGKILL);
  ASSERT_EQ(secondStatus, 0) << readFile(home / "second.log");

  EXPECT_TRUE(waitFor([&] { return focusedAndOnTop(display, terminal); }))
      << readFile(home / "first.log");
  EXPECT_EQ(windowsOfClass(display, appClass), std::vector<Window>{terminal});
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first terminal keeps running";
  // The second launch never got as far as a window or a web view of its own.
  EXPECT_EQ(readFile(home / "second.log").find("[render]"), std::string::npos)
      << readFile(home / "second.log");
}

}  // namespace
