#pragma once

#include <string_view>

namespace korvane {

enum class NavigationDecision {
  Load,            // our own page (or an empty frame document) loads in the window
  OpenExternally,  // a web, mail or phone address goes to the system's default handler
  Download,        // a file our page made (an export) is saved, never shown
  Refuse,          // everything else never loads
};

// Deny by default: only our own origin ever loads inside the window.
NavigationDecision decideNavigation(std::string_view uri);

}  // namespace korvane
