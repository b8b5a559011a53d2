#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Name of the script-message channel the bridge posts on.
inline constexpr std::string_view bridgeHandlerName = "korvaneBridge";

// The bridge script for this run, carrying its key; installed in the top frame only.
std::string bridgeScript(std::string_view runKey);

// Sends link clicks meant for a new window to `open_url`.
std::string_view linkClickScript();

}  // namespace korvane
