#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Choices the user makes once, outside the page, in
// $XDG_CONFIG_HOME/com.tavro.korvane/host.json (for example {"notifications": true}).
// The page can read their effect but never change them.
struct DesktopSettings {
  bool notificationsAllowed = false;
};

// Unreadable text or a missing key leaves the default.
DesktopSettings parseDesktopSettings(std::string_view text);

// The settings file inside the user's configuration folder.
std::string desktopSettingsPath(std::string_view configHome);

}  // namespace korvane
