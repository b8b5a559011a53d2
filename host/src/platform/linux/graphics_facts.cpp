/*
 * Gathers the facts the rendering choice is made from: environment variables, the presence of a
 * DRM render node, and the kind of display that is open. Nothing is decided here.
 */
#include "platform/linux/graphics_facts.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace korvane::linux_host {

namespace {

// An unset variable and one set to nothing both read as empty.
std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// A machine without /dev/dri gives an empty loop and so false. An entry such as renderD128 counts,
// card0 does not.
bool hasRenderNode() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    if (entry.path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

// Xvfb and remote X servers offer neither extension: Mesa then draws with llvmpipe.
bool x11HasDri(GdkDisplay* display) {
  Display* x = gdk_x11_display_get_xdisplay(display);
  int opcode = 0;
  int event = 0;
  int error = 0;
  return XQueryExtension(x, "DRI3", &opcode, &event, &error) ||
         XQueryExtension(x, "DRI2", &opcode, &event, &error);
}

}  // namespace

GraphicsFacts readGraphicsFacts() {
  GraphicsFacts facts;
  facts.overrideSetting = variable("KORVANE_RENDERING");
  facts.libglAlwaysSoftware = variable("LIBGL_ALWAYS_SOFTWARE");
  facts.galliumDriver = variable("GALLIUM_DRIVER");
  facts.dmabufRendererSetting = variable("WEBKIT_DISABLE_DMABUF_RENDERER");
  facts.renderNode = hasRenderNode();
  GdkDisplay* display = gdk_display_get_default();
  // An open display that is not X11 is taken for Wayland; with no display at all, waylandDisplay
  // is false and displayHasDri keeps its default.
  if (display && GDK_IS_X11_DISPLAY(display))
    facts.displayHasDri = x11HasDri(display);
  else
    facts.waylandDisplay = display != nullptr;
  return facts;
}

}  // namespace korvane::linux_host
