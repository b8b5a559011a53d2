/*
 * Collects the demo and test switches through a caller-supplied reader, so the parsing never
 * touches the process environment itself. windowTitleFor picks the title from the resulting demo
 * flag. webviewServiceHosts does not depend on the switches and hands out one fixed host list.
 */
#include "core/host_environment.h"

#include <vector>

#include "core/identity.h"
#include "korvane_hosts.h"

namespace korvane {

namespace {

// A null from the reader becomes an empty string, so an unset variable and an empty one look the
// same to the caller.
std::string text(const ReadVariable& read, const char* name) {
  const char* value = read(name);
  return value ? value : "";
}

}  // namespace

HostEnvironment readHostEnvironment(const ReadVariable& read) {
  HostEnvironment environment;
  environment.demo = text(read, "KORVANE_DEMO") == "1";
  environment.webviewProxy = text(read, "KORVANE_WEBVIEW_PROXY");
  environment.webviewCa = text(read, "KORVANE_WEBVIEW_CA");
  environment.probePath = text(read, "KORVANE_TEST_PROBE");
  // A whole number of seconds from 1 to 600; anything else keeps the default.
  const std::string timeout = text(read, "KORVANE_TEST_PROBE_TIMEOUT");
  // At most three digits reach std::stoul, so it cannot throw: "600" is taken, while "0", "601",
  // "-5" and "1000" keep the default.
  if (!timeout.empty() && timeout.size() <= 3 &&
      timeout.find_first_not_of("0123456789") == std::string::npos) {
    const auto seconds = static_cast<unsigned>(std::stoul(timeout));
    if (seconds >= 1 && seconds <= 600) environment.probeTimeoutSeconds = seconds;
  }
  environment.saveDir = text(read, "KORVANE_SAVE_DIR");
  return environment;
}

std::string_view windowTitleFor(const HostEnvironment& environment) {
  return environment.demo ? identity::demoWindowTitle : identity::windowTitle;
}

std::span<const std::string_view> webviewServiceHosts() {
  // Built on the first call and kept until the process exits, so the returned span stays valid for
  // callers that hold it.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> list{hosts::eastmoneyHistory, hosts::eastmoneyQuote,
                                       hosts::eastmoneyDelayed};
    list.insert(list.end(), hosts::eastmoneyMirrors.begin(), hosts::eastmoneyMirrors.end());
    list.insert(list.end(), {hosts::eastmoneySearch, hosts::eastmoneyNews, hosts::tencentProxy,
                             hosts::tencentQuote, hosts::tencentWeb, hosts::staticSite});
    return list;
  }();
  return names;
}

}  // namespace korvane
