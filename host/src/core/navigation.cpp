#include "core/navigation.h"

#include "core/bridge_check.h"
#include "core/open_url.h"

namespace korvane {

NavigationDecision decideNavigation(std::string_view uri) {
  if (isOwnOrigin(uri)) return NavigationDecision::Load;
  constexpr std::string_view blobScheme = "blob:";
  if (uri.starts_with(blobScheme) && isOwnOrigin(uri.substr(blobScheme.size())))
    return NavigationDecision::Download;
  // Empty frame documents inherit our origin and carry nothing from elsewhere.
  if (uri == "about:blank" || uri == "about:srcdoc") return NavigationDecision::Load;
  if (!openUrlRefusal(uri)) return NavigationDecision::OpenExternally;
  return NavigationDecision::Refuse;
}

}  // namespace korvane
