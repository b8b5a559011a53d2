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
  // What the markup parser refuses: C0 controls (tab and line ends stay) and invalid UTF-8.
  EXPECT_EQ(escapeNotificationMarkup("a\x01"
                                     "b\x1b[0m\tc\nd\re\x7f"),
            "ab[0m\tc\nd\re\x7f");
  EXPECT_EQ(escapeNotificationMarkup("x\xff\xc0\xafy\xe8\x8c"), "x\uFFFD\uFFFD\uFFFDy\uFFFD\uFFFD");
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
      {"bad\xff\xfe\xc0\x80name.csv", "badname.csv"},
      {"invoice\u202Egnp.exe", "invoicegnp.exe"},
      {"a\u2066b\u200Fc\u061C.png", "abc.png"},
      {"\u202E.\u202E.", "download"},
      {"c1\u0085.csv", "c1.csv"},
      {"茅台.csv", "茅台.csv"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeDownloadName(c.proposed), c.expected) << c.proposed;
  // Within 255 bytes, cut between characters, keeping a short extension.
  const std::string longName = std::string(3, 'x') + [] {
    std::string s;
    for (int i = 0; i < 200; ++i) s += "茅";
    return s;
  }() + ".csv";
  const std::string cut = safeDownloadName(longName);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.size(), 3u + 82 * 3 + 4);
  EXPECT_TRUE(cut.ends_with("茅.csv")) << cut;
  EXPECT_EQ(safeDownloadName(std::string(300, 'a')), std::string(255, 'a'));
  EXPECT_EQ(safeDownloadName(std::string(300, 'a') + "." + std::string(40, 'b')).size(), 255u);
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
