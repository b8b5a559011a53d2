#pragma once

#include <string>

#include "core/router.h"
#include "core/startup.h"

namespace korvane::linux_host {

// Runs the terminal as the desktop application of our identifier: the first launch opens the
// main window and runs until it closes; a later launch on the same session hands over to the
// running one, which raises its window, and exits. Returns the program's exit status.
int runApplication(const AppContext& context, const CommandTable& commands,
                   const Dispatch& dispatch, const std::string& runKey);

}  // namespace korvane::linux_host
