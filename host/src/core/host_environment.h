#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

// Switches for the demo and for tests, all absent in production.
struct HostEnvironment {
  bool demo = false;         // KORVANE_DEMO=1: the window title says so
  std::string webviewProxy;  // KORVANE_WEBVIEW_PROXY: the web view's own network goes through it
  std::string
      webviewCa;  // KORVANE_WEBVIEW_CA: server certificate accepted for the production hosts
  std::string probePath;  // KORVANE_TEST_PROBE: script run once the page has loaded
  std::string saveDir;    // KORVANE_SAVE_DIR: downloads are saved here without a dialog
};

using ReadVariable = std::function<const char*(const char*)>;

HostEnvironment readHostEnvironment(const ReadVariable& read);

std::string_view windowTitleFor(const HostEnvironment& environment);

// Production host names the page may reach, for which a test certificate is accepted.
std::span<const std::string_view> webviewServiceHosts();

}  // namespace korvane
