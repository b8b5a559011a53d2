// The Linux source of the proxy setting: the desktop's manual proxy (GNOME's
// org.gnome.system.proxy, read through GSettings), else the proxy environment variables.
#include <gio/gio.h>

#include <cstdlib>
#include <memory>

#include "net/system_proxy.h"

namespace korvane::net {

namespace {

struct ObjectDeleter {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using Settings = std::unique_ptr<GSettings, ObjectDeleter>;

std::string stringKey(GSettings* settings, const char* key) {
  gchar* value = g_settings_get_string(settings, key);
  std::string text = value != nullptr ? value : "";
  g_free(value);
  return text;
}

// "host:port" of one protocol child schema, or empty when no host is set.
std::string endpoint(GSettings* proxy, const char* protocol) {
  const Settings child(g_settings_get_child(proxy, protocol));
  std::string host = stringKey(child.get(), "host");
  if (host.empty()) return host;
  return host + ":" + std::to_string(g_settings_get_int(child.get(), "port"));
}

std::string ignoredHosts(GSettings* proxy) {
  gchar** hosts = g_settings_get_strv(proxy, "ignore-hosts");
  std::string list;
  for (gchar** host = hosts; host != nullptr && *host != nullptr; ++host)
    list += (list.empty() ? "" : ",") + std::string(*host);
  g_strfreev(hosts);
  return list;
}

// The desktop's manual proxy in the form of the Windows per-protocol list, or none when
// the desktop has no proxy schema or is not in manual mode.
std::optional<ProxySetting> desktopSetting() {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.system.proxy", TRUE);
  if (schema == nullptr) return std::nullopt;
  g_settings_schema_unref(schema);
  const Settings proxy(g_settings_new("org.gnome.system.proxy"));
  if (stringKey(proxy.get(), "mode") != "manual") return std::nullopt;
  const std::string https = endpoint(proxy.get(), "https");
  const std::string http = endpoint(proxy.get(), "http");
  const std::string socks = endpoint(proxy.get(), "socks");
  std::string server;
  if (!https.empty()) server += "https=" + https;
  if (!http.empty()) server += (server.empty() ? "" : ";") + ("http=" + http);
  if (server.empty() && !socks.empty()) server = "socks5h://" + socks;
  return ProxySetting{1, server, ignoredHosts(proxy.get())};
}

}  // namespace

ProxySetting readPlatformProxySetting() {
  if (auto desktop = desktopSetting()) return *desktop;
  return proxySettingFromEnvironment([](const char* name) { return std::getenv(name); });
}

}  // namespace korvane::net
