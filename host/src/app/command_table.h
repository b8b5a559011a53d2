#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/router.h"

namespace korvane {

struct WebProcessMemory {
  long long residentBytes = 0;
  int processes = 0;
};

struct CommandDeps {
  // Hands a checked address to the system's default handler; an error text on failure.
  std::function<std::optional<std::string>(const std::string& url)> openExternally;
  // The `fetch_json` body, run on a worker thread: the native gateway in the program,
  // something that stays on loopback in tests.
  std::function<CommandResult(const std::string& url)> fetchJson;
  // Puts text on the system clipboard (main thread); an error text on failure.
  std::function<std::optional<std::string>(const std::string& text)> copyText;
  // Resident memory of the web view's own processes, where the platform can see them.
  std::function<std::optional<WebProcessMemory>()> webProcessMemory;
};

// The native gateway's `fetch_json`, as the program wires it in.
CommandResult gatewayFetchJson(const std::string& url);

// The commands the page may invoke, by exact name.
CommandTable buildCommandTable(const CommandDeps& deps);

}  // namespace korvane
