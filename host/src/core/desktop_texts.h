#pragma once

#include <string>
#include <string_view>

namespace korvane {

// Notification bodies may be read as markup by the desktop's notification service; a
// security's name from a quote service must stay text, so the markup characters are escaped,
// and what the markup parser would refuse (C0 controls but tab and line ends, invalid UTF-8)
// is dropped or replaced.
std::string escapeNotificationMarkup(std::string_view text);

// A file name the page proposed for a download, reduced to a plain name in one folder: no
// folder parts, no control or direction-override characters, no invalid UTF-8, at most 255
// bytes (a short extension kept), never "." or "..", and "download" when nothing is left.
std::string safeDownloadName(std::string_view proposed);

}  // namespace korvane
