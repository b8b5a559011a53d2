/*
 * Hands a URL to the desktop through GTK, with no parent window, and turns GTK's error into text;
 * an empty optional means success.
 */
#include "platform/linux/open_external.h"

#include <gtk/gtk.h>

#include "platform/linux/gobject_ptr.h"

namespace korvane::linux_host {

std::optional<std::string> openWithDefaultHandler(const std::string& url) {
  GError* raw = nullptr;
  if (gtk_show_uri_on_window(nullptr, url.c_str(), GDK_CURRENT_TIME, &raw)) return std::nullopt;
  const GErrorPtr error(raw);
  return "cannot open " + url + ": " + (error ? error->message : "unknown error");
}

}  // namespace korvane::linux_host
