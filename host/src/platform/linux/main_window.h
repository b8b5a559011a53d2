#pragma once

#include <string>

#include "core/router.h"
#include "core/startup.h"

namespace korvane::linux_host {

// Opens the main window with its web view on our page, runs the GTK loop until the window
// closes, and returns the program's exit status.
int runMainWindow(const AppContext& context, const CommandTable& commands, const Dispatch& dispatch,
                  const std::string& runKey);

}  // namespace korvane::linux_host
