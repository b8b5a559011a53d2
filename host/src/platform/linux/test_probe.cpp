/*
 * Runs one test script in the loaded page and reports through stdout and the exit status. The
 * first finished load starts the script, whose result arrives asynchronously; a failed load, an
 * unreadable script and the timeout are the other ways to end. All of them meet in finish, which
 * reports once and closes the window. The Probe is shared by every callback and is never freed, so
 * a late one still finds it.
 */
#include "platform/linux/test_probe.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "platform/linux/gobject_ptr.h"

namespace korvane::linux_host {

namespace {

struct Probe {
  GtkWindow* window = nullptr;
  std::string path;
  int* exitStatus = nullptr;
  bool started = false;
  bool done = false;
};

void finish(Probe& probe, const std::string& line, int status) {
  if (probe.done) return;
  // Set before the clipboard is read, because that wait runs the main loop and another callback,
  // such as the timeout, could enter here and report twice.
  probe.done = true;
  std::printf("%s\n", line.c_str());
  // What the page put on the clipboard, read back the way another program would.
  const GCharPtr clipboard(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
  // Dumping as JSON keeps the text on one line: an "a", a line break and a "b" print as CLIPBOARD
  // "a\nb". An empty clipboard prints as "".
  std::printf("CLIPBOARD %s\n", nlohmann::json(clipboard ? clipboard.get() : "").dump().c_str());
  std::fflush(stdout);
  *probe.exitStatus = status;
  gtk_window_close(probe.window);
}

void onProbeResult(GObject* source, GAsyncResult* result, gpointer data) noexcept {
  auto& probe = *static_cast<Probe*>(data);
  GError* raw = nullptr;
  const GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw));
  const GErrorPtr error(raw);
  if (!value) {
    finish(probe, std::string("PROBE-ERROR ") + (error ? error->message : "no result"), 1);
    return;
  }
  // undefined has no JSON form, so a script that returns nothing is reported as "PROBE null" with
  // status 0.
  const GCharPtr json(jsc_value_is_undefined(value.get()) ? nullptr
                                                          : jsc_value_to_json(value.get(), 0));
  finish(probe, std::string("PROBE ") + (json ? json.get() : "null"), 0);
}

void runProbe(WebKitWebView* view, Probe& probe) {
  gchar* raw = nullptr;
  GError* rawError = nullptr;
  if (!g_file_get_contents(probe.path.c_str(), &raw, nullptr, &rawError)) {
    const GErrorPtr error(rawError);
    finish(probe, std::string("PROBE-ERROR ") + (error ? error->message : "cannot read the probe"),
           1);
    return;
  }
  const GCharPtr body(raw);
  // The length -1 means the body ends at its NUL, and the null world name runs it in the page's
  // own script world, where it sees the page's globals.
  webkit_web_view_call_async_javascript_function(view, body.get(), -1, nullptr, nullptr,
                                                 "korvane-test-probe.js", nullptr, onProbeResult,
                                                 &probe);
}

void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
  auto& probe = *static_cast<Probe*>(data);
  // A later load, such as a reload, must not run the script a second time.
  if (event != WEBKIT_LOAD_FINISHED || probe.started) return;
  probe.started = true;
  runProbe(view, probe);
}

gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                      gpointer data) noexcept {
  finish(*static_cast<Probe*>(data),
         std::string("PROBE-ERROR load failed: ") + (uri ? uri : "") + " " +
             (error ? error->message : ""),
         1);
  return FALSE;
}

gboolean onTimeout(gpointer data) noexcept {
  finish(*static_cast<Probe*>(data), "PROBE-TIMEOUT", 1);
  return G_SOURCE_REMOVE;
}

}  // namespace

void attachTestProbe(WebKitWebView* view, GtkWindow* window, const std::string& path,
                     unsigned timeoutSeconds, int& exitStatus) {
  // One probe per run; it lives until the process ends.
  auto* probe = new Probe{window, path, &exitStatus};
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), probe);
  g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), probe);
  g_timeout_add_seconds(timeoutSeconds, onTimeout, probe);
}

}  // namespace korvane::linux_host
