#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace korvane::linux_host {

// For tests only: once the page has loaded, runs the script at `path` as the body of an
// async function in the page, prints "PROBE <json of its result>" on stdout and closes
// the window. No answer within `timeoutSeconds` prints "PROBE-TIMEOUT"; a thrown error or a
// failed load prints "PROBE-ERROR <text>"; both leave `exitStatus` non-zero.
void attachTestProbe(WebKitWebView* view, GtkWindow* window, const std::string& path,
                     unsigned timeoutSeconds, int& exitStatus);

}  // namespace korvane::linux_host
