/*
 * Carries a task to the GLib main loop: it is moved to the heap, handed to an idle callback as its
 * data, run once there and freed.
 */
#include "platform/linux/main_thread.h"

#include <glib.h>

#include <cstdio>
#include <exception>
#include <memory>

namespace korvane::linux_host {

namespace {

gboolean runTask(gpointer data) noexcept {
  const std::unique_ptr<Task> task(static_cast<Task*>(data));
  try {
    (*task)();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "main-thread task failed: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "main-thread task failed\n");
  }
  // Removing the source is required: a second call would use the task already freed.
  return G_SOURCE_REMOVE;
}

}  // namespace

void runOnMainThread(Task task) {
  // Default priority, above GTK's redraws and ordinary idle work, so a busy window does not hold
  // answers back.
  g_idle_add_full(G_PRIORITY_DEFAULT, runTask, new Task(std::move(task)), nullptr);
}

}  // namespace korvane::linux_host
