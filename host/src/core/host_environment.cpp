#include "core/host_environment.h"

#include <array>

#include "core/identity.h"

namespace korvane {

namespace {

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
  environment.saveDir = text(read, "KORVANE_SAVE_DIR");
  return environment;
}

std::string_view windowTitleFor(const HostEnvironment& environment) {
  return environment.demo ? identity::demoWindowTitle : identity::windowTitle;
}

std::span<const std::string_view> webviewServiceHosts() {
  static constexpr std::array<std::string_view, 15> hosts{
      "push2his.eastmoney.com",  "push2.eastmoney.com",      "push2delay.eastmoney.com",
      "19.push2.eastmoney.com",  "31.push2.eastmoney.com",   "39.push2.eastmoney.com",
      "68.push2.eastmoney.com",  "80.push2.eastmoney.com",   "82.push2.eastmoney.com",
      "searchapi.eastmoney.com", "np-listapi.eastmoney.com", "proxy.finance.qq.com",
      "ifzq.gtimg.cn",           "web.ifzq.gtimg.cn",        "korvane.tavro.app",
  };
  return hosts;
}

}  // namespace korvane
