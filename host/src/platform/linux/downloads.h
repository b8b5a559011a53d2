#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace korvane::linux_host {

// Files the page hands to the download (exports) are saved where the user says in a save
// dialog that proposes the page's file name in the user's download folder. With `saveDir` set
// (tests only) they go straight into that folder.
void attachDownloads(WebKitWebContext* web, GtkWindow* window, const std::string& saveDir);

}  // namespace korvane::linux_host
