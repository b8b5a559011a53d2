#include "platform/linux/application.h"

#include <gtk/gtk.h>

#include <cstdio>

#include "core/identity.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/guarded.h"
#include "platform/linux/main_window.h"

namespace korvane::linux_host {

namespace {

struct ApplicationState {
  const AppContext* context = nullptr;
  const CommandTable* commands = nullptr;
  Dispatch dispatch;
  std::string runKey;
  GtkWindow* window = nullptr;
  int exitStatus = 0;
};

void activate(GtkApplication* app, ApplicationState& state) {
  if (state.window) {
    // Another launch asked for the terminal: one window writes the store, so show that one.
    gtk_window_present(state.window);
    std::fputs("[app] another launch raised the main window\n", stderr);
    return;
  }
  state.window = openMainWindow(app, *state.context, *state.commands, state.dispatch, state.runKey,
                                state.exitStatus);
}

void onActivate(GtkApplication* app, gpointer data) noexcept {
  guarded("activating the application",
          [&] { activate(app, *static_cast<ApplicationState*>(data)); });
}

}  // namespace

int runApplication(const AppContext& context, const CommandTable& commands,
                   const Dispatch& dispatch, const std::string& runKey) {
  // A probe run is a test's throwaway terminal on its own data folder: it neither hands over
  // to a running terminal nor takes launches from others.
  const bool probed = !context.environment.probePath.empty();
  const std::string id(identity::identifier);
  const GObjectPtr<GtkApplication> app(gtk_application_new(
      id.c_str(), probed ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS));
  // One state per process; the window and its handlers refer to it until the process ends.
  static ApplicationState state;
  state = ApplicationState{&context, &commands, dispatch, runKey, nullptr, 0};
  g_signal_connect(app.get(), "activate", G_CALLBACK(onActivate), &state);
  // Our options are environment variables; the command line carries nothing for us.
  char* programOnly[] = {const_cast<char*>(id.c_str()), nullptr};
  const int status = g_application_run(G_APPLICATION(app.get()), 1, programOnly);
  if (status != 0) {
    std::fprintf(stderr,
                 "error while running Tavro Korvane: the application ended with status %d\n",
                 status);
    return status;
  }
  return state.exitStatus;
}

}  // namespace korvane::linux_host
