/*
 * unique_ptr aliases that release GLib objects, errors and strings with the matching GLib
 * function.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace korvane::linux_host {

// Owning handles for GLib objects, errors and strings.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
// Takes over a reference the caller already owns and adds none; a borrowed pointer needs
// g_object_ref first, or the object is released once too often.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace korvane::linux_host
