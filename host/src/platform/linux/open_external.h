#pragma once

#include <optional>
#include <string>

namespace korvane::linux_host {

// Opens an already checked address with the system's default handler; an error text on failure.
std::optional<std::string> openWithDefaultHandler(const std::string& url);

}  // namespace korvane::linux_host
