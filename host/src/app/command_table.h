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
  // Puts text on the system clipboard (main thread); an error text on failure.
  std::function<std::optional<std::string>(const std::string& text)> copyText;
  // Resident memory of the web view's own processes, where the platform can see them.
  std::function<std::optional<WebProcessMemory>()> webProcessMemory;
};

// The commands the page may invoke, by exact name.
CommandTable buildCommandTable(const CommandDeps& deps);

}  // namespace korvane
