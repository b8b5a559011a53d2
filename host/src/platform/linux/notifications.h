#pragma once

#include <webkit2/webkit2.h>

#include "core/desktop_settings.h"

namespace korvane::linux_host {

// Web notifications of our page reach the desktop's notification service. Whether the page
// may show them is the user's desktop setting, decided before the page loads: the page finds
// the permission granted or denied and never gets to ask.
//
// With our desktop entry installed they go out as the application's own notifications
// (GNotification): the desktop files them under the entry's name and icon, and clicking one
// brings the window back. Without it, as from a checkout, desktops that route application
// notifications by entry would drop them, so they go straight to the notification service.
void attachNotifications(GApplication* app, WebKitWebContext* web, WebKitWebView* view,
                         const DesktopSettings& settings);

}  // namespace korvane::linux_host
