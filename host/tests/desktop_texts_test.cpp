#include "core/desktop_texts.h"

#include <gtest/gtest.h>

#include <string>

#include "core/desktop_settings.h"

namespace korvane {
namespace {

TEST(DesktopTexts, NotificationMarkupIsEscaped) {
  EXPECT_EQ(escapeNotificationMarkup("600519 <b>茅台</b> & \"x\" 'y'"),
            "600519 &lt;b&gt;茅台&lt;/b&gt; &amp; &quot;x&quot; &#39;y&#39;");
  EXPECT_EQ(escapeNotificationMarkup("000001 上证指数 已触发价格预警"),
            "000001 上证指数 已触发价格预警");
}

TEST(DesktopTexts, DownloadNamesStayInOneFolder) {
  const struct {
    const char* proposed;
    const char* expected;
  } cases[] = {
      {"TAVRO_600000_5m_20240102.csv", "TAVRO_600000_5m_20240102.csv"},
      {"../../.bashrc", "bashrc"},
      {"/etc/passwd", "passwd"},
      {"a\\b\\c.png", "c.png"},
      {"bad\nname\x01.csv", "badname.csv"},
      {"..", "download"},
      {"", "download"},
      {"dir/", "download"},
      {"name. . ", "name"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeDownloadName(c.proposed), c.expected) << c.proposed;
}

TEST(DesktopSettings, OnlyAnExplicitTrueAllowsNotifications) {
  EXPECT_TRUE(parseDesktopSettings(R"({"notifications": true})").notificationsAllowed);
  for (const char* text : {"", "{", "[]", R"({"notifications": "true"})", R"({"notifications": 1})",
                           R"({"notifications": false})", "{}"})
    EXPECT_FALSE(parseDesktopSettings(text).notificationsAllowed) << text;
  EXPECT_EQ(desktopSettingsPath("/home/u/.config"), "/home/u/.config/com.tavro.korvane/host.json");
}

}  // namespace
}  // namespace korvane
