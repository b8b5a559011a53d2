/*
 * Turns JSON text into host settings and builds the settings file's path; reading the file is left
 * to the caller.
 */
#include "core/desktop_settings.h"

#include <nlohmann/json.hpp>

#include "core/identity.h"

namespace korvane {

DesktopSettings parseDesktopSettings(std::string_view text) {
  DesktopSettings settings;
  // With exceptions off, malformed text gives a discarded value, which is not an object.
  const auto document = nlohmann::json::parse(text, nullptr, false);
  if (!document.is_object()) return settings;
  const auto notifications = document.find("notifications");
  if (notifications != document.end() && notifications->is_boolean())
    settings.notificationsAllowed = notifications->get<bool>();
  return settings;
}

std::string desktopSettingsPath(std::string_view configHome) {
  return std::string(configHome) + "/" + std::string(identity::identifier) + "/host.json";
}

}  // namespace korvane
