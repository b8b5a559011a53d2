#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace korvane {

// Null when `url` may go to the system's default handler (http, https, mailto, tel);
// otherwise the refusal text handed back to the page.
std::optional<std::string> openUrlRefusal(std::string_view url);

}  // namespace korvane
