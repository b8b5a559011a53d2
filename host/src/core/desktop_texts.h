#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Notification bodies may be read as markup by the desktop's notification service; a
// security's name from a quote service must stay text, so the markup characters are escaped.
std::string escapeNotificationMarkup(std::string_view text);

// A file name the page proposed for a download, reduced to a plain name in one folder: no
// folder parts, no control characters, never "." or "..", and "download" when nothing is left.
std::string safeDownloadName(std::string_view proposed);

}  // namespace korvane
