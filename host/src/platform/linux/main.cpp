// Tavro Korvane desktop host: builds its context on a large-stack thread, opens the main
// window on the embedded user interface and answers the page's commands.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/command_table.h"
#include "core/bridge_check.h"
#include "core/identity.h"
#include "core/resources.h"
#include "core/startup.h"
#include "core/worker_pool.h"
#include "platform/linux/application.h"
#include "platform/linux/desktop_services.h"
#include "platform/linux/main_thread.h"
#include "platform/linux/open_external.h"

namespace {

constexpr int failureStatus = 101;
constexpr unsigned workerThreads = 8;

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane;
  // The bridge key marks this run's invocations; commands and their table come next.
  const std::string runKey = generateBridgeKey();
  WorkerPool pool(workerThreads);
  const Dispatch dispatch{[&pool](Task task) { pool.submit(std::move(task)); },
                          linux_host::runOnMainThread};
  const CommandTable commands =
      buildCommandTable({linux_host::openWithDefaultHandler, gatewayFetchJson,
                         linux_host::copyToClipboard, linux_host::webProcessMemory});

  std::optional<AppContext> context;
  std::string failure;
  const bool ran = runOnLargeStack([&] {
    try {
      context = buildAppContext(readHostEnvironment(std::getenv), embeddedUiBundle());
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!ran) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    return failureStatus;
  }
  if (!context) {
    std::fprintf(stderr, "failed to build the application context: %s\n", failure.c_str());
    return failureStatus;
  }

  // The window's class (X11) and application id (Wayland) are our identifier, the name our
  // desktop entry matches windows by.
  const std::string id(identity::identifier);
  g_set_prgname(id.c_str());
  g_set_application_name(std::string(identity::windowTitle).c_str());
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("error while running Tavro Korvane: cannot open the display\n", stderr);
    return failureStatus;
  }
  // After start-up, which would otherwise capitalise the name into the class.
  gdk_set_program_class(id.c_str());
  const int status = linux_host::runApplication(*context, commands, dispatch, runKey);
  // Commands still running are abandoned with the process: ending without static
  // destructors keeps their threads from running into torn-down libraries.
  std::fflush(nullptr);
  std::_Exit(status);
}
