// The Linux desktop's proxy settings, written to an in-memory GSettings backend.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "system_proxy.h"

namespace korvane::net {
namespace {

void setEndpoint(GSettings* proxy, const char* protocol, const char* host, int port) {
  GSettings* child = g_settings_get_child(proxy, protocol);
  g_settings_set_string(child, "host", host);
  g_settings_set_int(child, "port", port);
  g_object_unref(child);
}

TEST(DesktopProxy, ManualModeGivesTheHttpsThenHttpEntryOrSocks) {
  setenv("GSETTINGS_BACKEND", "memory", 1);
  unsetenv("https_proxy");
  GSettingsSchemaSource* schemas = g_settings_schema_source_get_default();
  GSettingsSchema* schema =
      schemas != nullptr ? g_settings_schema_source_lookup(schemas, "org.gnome.system.proxy", TRUE)
                         : nullptr;
  if (schema == nullptr) GTEST_SKIP() << "no GNOME proxy schema on this machine";
  g_settings_schema_unref(schema);
  GSettings* proxy = g_settings_new("org.gnome.system.proxy");
  g_settings_set_string(proxy, "mode", "manual");
  const char* ignored[] = {"localhost", ".internal.example", nullptr};
  g_settings_set_strv(proxy, "ignore-hosts", ignored);

  setEndpoint(proxy, "socks", "127.0.0.1", 1080);
  EXPECT_EQ(readSystemProxy(), "socks5h://127.0.0.1:1080");
  setEndpoint(proxy, "http", "10.0.0.1", 8080);
  EXPECT_EQ(readSystemProxy(), "http://10.0.0.1:8080");
  setEndpoint(proxy, "https", "10.0.0.2", 8443);
  EXPECT_EQ(readSystemProxy(), "http://10.0.0.2:8443");
  EXPECT_EQ(readSystemProxyFor("quotes.internal.example"), std::nullopt);

  g_settings_set_string(proxy, "mode", "none");
  setenv("http_proxy", "127.0.0.1:3128", 1);
  EXPECT_EQ(readSystemProxy(), "http://127.0.0.1:3128");
  unsetenv("http_proxy");
  g_object_unref(proxy);
}

}  // namespace
}  // namespace korvane::net
