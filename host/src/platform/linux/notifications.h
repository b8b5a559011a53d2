#pragma once

#include <webkit2/webkit2.h>

#include "core/desktop_settings.h"

namespace korvane::linux_host {

// Web notifications of our page reach the desktop's notification service. Whether the page
// may show them is the user's desktop setting, decided before the page loads: the page finds
// the permission granted or denied and never gets to ask.
void attachNotifications(WebKitWebContext* web, WebKitWebView* view,
                         const DesktopSettings& settings);

}  // namespace korvane::linux_host
