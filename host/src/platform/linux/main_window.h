#pragma once

#include <gtk/gtk.h>

#include <string>

#include "core/router.h"
#include "core/startup.h"

namespace korvane::linux_host {

// Opens the main window of `app` with its web view on our page and shows it; the application
// ends when it closes. A test probe, when the environment names one, leaves its verdict in
// `exitStatus`, which must outlive the window.
GtkWindow* openMainWindow(GtkApplication* app, const AppContext& context,
                          const CommandTable& commands, const Dispatch& dispatch,
                          const std::string& runKey, int& exitStatus);

}  // namespace korvane::linux_host
