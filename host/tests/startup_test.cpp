/*
 * Checks what the host settles before a window exists: a usable bundle, a thread with a large
 * stack, and its environment switches. Environment values come from a map passed as a lookup
 * function, so the real environment plays no part.
 */
#include "core/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <map>

#include "core/brotli_codec.h"
#include "core/host_environment.h"

namespace korvane {
namespace {

TEST(Startup, ContextBuildsOnlyFromABundleWithItsEntryPage) {
  EXPECT_NO_THROW(buildAppContext({}, embeddedUiBundle()));
  EXPECT_THROW(buildAppContext({}, {}), std::runtime_error);
  const std::string page = "<html>";
  const std::string packed =
      compressBrotli({reinterpret_cast<const unsigned char*>(page.data()), page.size()});
  // The stated size is right and just the last compressed byte is missing, so the failure must
  // come from unpacking the page, not from looking it up.
  const EmbeddedFile truncated{
      "/index.html",
      {reinterpret_cast<const unsigned char*>(packed.data()), packed.size() - 1},
      page.size()};
  EXPECT_THROW(buildAppContext({}, std::span(&truncated, 1)), std::runtime_error);
}

TEST(Startup, LargeStackThreadHasEightMebibytes) {
  std::size_t stack = 0;
  const bool ran = runOnLargeStack([&] {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
  });
  EXPECT_TRUE(ran);
  // At least, not exactly, since the system may round a stack size up.
  EXPECT_GE(stack, largeStackBytes);
}

TEST(Startup, EnvironmentSwitchesAreOffUnlessSet) {
  const auto read = [](std::map<std::string, std::string> values) {
    return readHostEnvironment([values = std::move(values)](const char* name) -> const char* {
      const auto found = values.find(name);
      // Null stands for an unset variable, as with getenv. Other results point into the captured
      // map and last as long as this lambda.
      return found == values.end() ? nullptr : found->second.c_str();
    });
  };
  const auto production = read({});
  EXPECT_FALSE(production.demo);
  EXPECT_TRUE(production.probePath.empty());
  EXPECT_EQ(windowTitleFor(production), "Tavro Korvane");
  EXPECT_FALSE(read({{"KORVANE_DEMO", "0"}}).demo);

  const auto demo = read({{"KORVANE_DEMO", "1"},
                          {"KORVANE_WEBVIEW_PROXY", "http://127.0.0.1:3128"},
                          {"KORVANE_WEBVIEW_CA", "/tmp/cert.pem"},
                          {"KORVANE_TEST_PROBE", "/tmp/probe.js"}});
  EXPECT_EQ(windowTitleFor(demo), "Tavro Korvane · 演示行情");
  EXPECT_EQ(demo.webviewProxy, "http://127.0.0.1:3128");
  EXPECT_EQ(demo.webviewCa, "/tmp/cert.pem");
  EXPECT_EQ(demo.probePath, "/tmp/probe.js");

  EXPECT_EQ(production.probeTimeoutSeconds, 60U);
  // Values out of range or not wholly numeric give the default of 60 and are not clamped: "601"
  // does not become 600, nor "1e3" 1.
  for (const auto& [text, seconds] :
       {std::pair{"150", 150U}, std::pair{"0", 60U}, std::pair{"601", 60U}, std::pair{"-5", 60U},
        std::pair{"1e3", 60U}, std::pair{"99999999999", 60U}}) {
    EXPECT_EQ(read({{"KORVANE_TEST_PROBE_TIMEOUT", text}}).probeTimeoutSeconds, seconds) << text;
  }
}

}  // namespace
}  // namespace korvane
