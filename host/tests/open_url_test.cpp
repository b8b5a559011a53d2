#include "core/open_url.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/navigation.h"

namespace korvane {
namespace {

TEST(OpenUrl, AcceptsOnlyWebMailAndPhoneAddresses) {
  const std::vector<std::string> accepted{
      "http://example.com/", "https://quote.eastmoney.com/sh600000.html?x=1#y",
      "HTTPS://EXAMPLE.COM", "mailto:service@tavro.app",
      "tel:+86-10-1234",     "https://korvane.tavro.app/download"};
  for (const auto& url : accepted) EXPECT_FALSE(openUrlRefusal(url)) << url;

  const std::vector<std::string> refused{"",
                                         "file:///etc/passwd",
                                         "javascript:alert(1)",
                                         "data:text/html,<b>x</b>",
                                         "korvane://app/index.html",
                                         "ftp://x.cn",
                                         "vbscript:x",
                                         "mailto:",
                                         "tel:",
                                         "https://",
                                         "http:x",
                                         " https://x.cn",
                                         "https://x.cn/\n",
                                         "//x.cn/path",
                                         "x-custom://open",
                                         "https://a b.cn/"};
  for (const auto& url : refused) EXPECT_TRUE(openUrlRefusal(url)) << url;
}

TEST(Navigation, OnlyOurOriginLoadsInTheWindow) {
  struct Case {
    std::string uri;
    NavigationDecision decision;
  };
  const std::vector<Case> cases{
      {"korvane://app/index.html", NavigationDecision::Load},
      {"korvane://app/", NavigationDecision::Load},
      {"about:blank", NavigationDecision::Load},
      {"about:srcdoc", NavigationDecision::Load},
      {"korvane://app.evil/", NavigationDecision::Refuse},
      {"korvane://app@evil/", NavigationDecision::Refuse},
      {"korvane://app:81/", NavigationDecision::Refuse},
      {"https://news.eastmoney.com/a.html", NavigationDecision::OpenExternally},
      {"mailto:a@b.cn", NavigationDecision::OpenExternally},
      {"file:///etc/passwd", NavigationDecision::Refuse},
      {"data:text/html,x", NavigationDecision::Refuse},
      {"javascript:void(0)", NavigationDecision::Refuse},
      {"about:config", NavigationDecision::Refuse},
      {"blob:korvane://app/5f0c-41aa", NavigationDecision::Download},
      {"blob:korvane://app.evil/5f0c", NavigationDecision::Refuse},
      {"blob:https://evil.example/5f0c", NavigationDecision::Refuse},
  };
  for (const auto& c : cases) EXPECT_EQ(decideNavigation(c.uri), c.decision) << c.uri;
}

}  // namespace
}  // namespace korvane
