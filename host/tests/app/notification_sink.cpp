// A stand-in for the desktop's notification service on a private session bus: it owns
// org.freedesktop.Notifications and prints every Notify call as one JSON line, so a test can
// read what the host sent to the desktop.
#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

// GDBus checks calls against this description before onMethodCall runs: undeclared methods and
// wrong argument types are refused there, so the handler can unpack Notify's arguments without
// checking them. The replies must match the "out" types too.
constexpr const char* introspection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

// The last id given out. It is raised before use, so ids start at 1; in a Notify call 0 means that
// nothing is replaced.
guint lastId = 0;

void onMethodCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  const std::string name = method;
  if (name == "Notify") {
    const gchar* app = nullptr;
    guint32 replaces = 0;
    const gchar* icon = nullptr;
    const gchar* summary = nullptr;
    const gchar* body = nullptr;
    GVariant* hints = nullptr;
    // The "&s" strings point into `parameters` and are not freed, while "@a{sv}" returns a new
    // reference to the hints, which must be released. The two nulls skip the actions and the
    // timeout.
    g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app, &replaces, &icon, &summary, &body,
                  nullptr, &hints, nullptr);
    const gchar* entry = nullptr;
    const bool hasEntry = g_variant_lookup(hints, "desktop-entry", "&s", &entry);
    // A replacement keeps its id: two calls with replaces 0 get 1 and 2, and a third with replaces
    // 1 gets 1 again without using up a number.
    const guint id = replaces != 0 ? replaces : ++lastId;
    const nlohmann::json line{{"app", app},   {"replaces", replaces},
                              {"id", id},     {"summary", summary},
                              {"body", body}, {"desktopEntry", hasEntry ? entry : ""}};
    // `entry` points into the hints, so they are released only after the JSON line has copied it.
    g_variant_unref(hints);
    std::printf("%s\n", line.dump().c_str());
    // Output to a pipe is buffered in blocks; without the flush a test waiting for the line would
    // not see it yet.
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
  } else if (name == "GetCapabilities") {
    // Only "body" is offered, so clients that ask learn that neither markup nor actions are
    // supported.
    const gchar* capabilities[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(
        invocation, g_variant_new("(ssss)", "notification-sink", "korvane", "1", "1.2"));
  } else {
    // Of the declared methods only CloseNotification is left here; it has no result, and the null
    // sends an empty reply.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

// Runs once the bus is connected but before the name is requested, so the object is already there
// when the first caller finds the name.
void onBusAcquired(GDBusConnection* connection, const gchar*, gpointer data) {
  static const GDBusInterfaceVTable vtable{onMethodCall, nullptr, nullptr, {}};
  auto* node = static_cast<GDBusNodeInfo*>(data);
  g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                    node->interfaces[0], &vtable, nullptr, nullptr, nullptr);
}

void onNameAcquired(GDBusConnection*, const gchar*, gpointer) {
  // Printed once the name is owned, so a test that waits for this line can start the host without
  // losing a notification.
  std::printf("{\"ready\":true}\n");
  std::fflush(stdout);
}

// Without a bus, or with the name taken, the sink ends.
void onNameLost(GDBusConnection*, const gchar*, gpointer) { std::exit(1); }

}  // namespace

int main() {
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                 onBusAcquired, onNameAcquired, onNameLost, node, nullptr);
  // Nothing here quits the loop: the sink runs until it is killed or onNameLost ends the process.
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_dbus_node_info_unref(node);
  return 1;
}
