#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/router.h"

namespace korvane {

struct CommandDeps {
  // Hands a checked address to the system's default handler; an error text on failure.
  std::function<std::optional<std::string>(const std::string& url)> openExternally;
};

// The commands the page may invoke, by exact name.
CommandTable buildCommandTable(const CommandDeps& deps);

}  // namespace korvane
