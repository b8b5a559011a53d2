#pragma once

#include <optional>
#include <string>

#include "app/command_table.h"

namespace korvane::linux_host {

// Puts text on the desktop's clipboard; call on the main thread. An error text on failure.
std::optional<std::string> copyToClipboard(const std::string& text);

// Resident memory of the WebKit web processes this host started, read from /proc; none
// when no such process is found.
std::optional<WebProcessMemory> webProcessMemory();

}  // namespace korvane::linux_host
