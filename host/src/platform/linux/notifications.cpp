/*
 * Carries the page's web notifications to the desktop. attachNotifications makes two choices once,
 * whether notifications are allowed and which route they take, and keeps them in one process-wide
 * state that the three signal handlers receive as their data. The page's starting permission and
 * any later request are answered from the same flag, and a shown notification goes out through
 * GApplication or else libnotify. The signals must be connected before the page loads, or it
 * starts without the user's choice.
 */
#include "platform/linux/notifications.h"

#include <gio/gdesktopappinfo.h>
#include <libnotify/notify.h>

#include <map>
#include <string>

#include "core/desktop_texts.h"
#include "core/identity.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/guarded.h"

namespace korvane::linux_host {

namespace {

struct NotificationState {
  bool allowed = false;
  // Set when our desktop entry is installed: notifications then go out as the application's.
  GApplication* app = nullptr;
  // One desktop notification per tag, so a later one of the same alert replaces it.
  std::map<std::string, GObjectPtr<NotifyNotification>> byTag;
};

struct NotificationText {
  std::string title;
  std::string body;
  std::string tag;
};

NotificationText readText(WebKitNotification* notification) {
  const char* title = webkit_notification_get_title(notification);
  const char* body = webkit_notification_get_body(notification);
  const char* tag = webkit_notification_get_tag(notification);
  // A getter may return null, as for a tag the page never set, and building a std::string from
  // null is undefined, so null becomes empty text.
  return {title ? title : "", body ? body : "", tag ? tag : ""};
}

bool desktopEntryInstalled() {
  // GIO looks entries up by desktop file id, the identifier plus ".desktop", and returns null when
  // it cannot load one.
  const std::string entry = std::string(identity::identifier) + ".desktop";
  const GObjectPtr<GDesktopAppInfo> info(g_desktop_app_info_new(entry.c_str()));
  return info != nullptr;
}

// The application's notification id is the tag, so a later one of the same alert replaces it.
void sendAsApplication(GApplication* app, const NotificationText& text) {
  const GObjectPtr<GNotification> notification(g_notification_new(text.title.c_str()));
  g_notification_set_body(notification.get(), text.body.c_str());
  // With a null id GLib keeps each untagged notification separate; passing the empty tag as an id
  // would make them replace one another.
  g_application_send_notification(app, text.tag.empty() ? nullptr : text.tag.c_str(),
                                  notification.get());
}

void initializePermissions(WebKitWebContext* web, const NotificationState& state) {
  const std::string origin = std::string(identity::appOrigin) + "/";
  WebKitSecurityOrigin* own = webkit_security_origin_new_for_uri(origin.c_str());
  GList* origins = g_list_append(nullptr, own);
  if (state.allowed)
    webkit_web_context_initialize_notification_permissions(web, origins, nullptr);
  else
    webkit_web_context_initialize_notification_permissions(web, nullptr, origins);
  // Frees only the list cells; the origin in them is a separate reference, released next.
  g_list_free(origins);
  webkit_security_origin_unref(own);
}

void onInitializePermissions(WebKitWebContext* web, gpointer data) noexcept {
  guarded("notification permissions",
          [&] { initializePermissions(web, *static_cast<NotificationState*>(data)); });
}

gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest* request,
                             gpointer data) noexcept {
  // FALSE passes other kinds of request on to WebKit's default handling; TRUE below means this one
  // has been answered.
  if (!WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return FALSE;
  if (static_cast<NotificationState*>(data)->allowed)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

void sendToService(const NotificationText& text, NotificationState& state) {
  if (!notify_is_initted() && !notify_init(std::string(identity::productName).c_str())) {
    std::fprintf(stderr, "desktop notifications unavailable\n");
    return;
  }
  // Notification servers may read the body as markup, but not the title, so only the body is
  // escaped.
  const std::string body = escapeNotificationMarkup(text.body);
  // An empty tag counts as no match, so untagged notifications are never merged.
  auto found = text.tag.empty() ? state.byTag.end() : state.byTag.find(text.tag);
  NotifyNotification* shown = nullptr;
  if (found != state.byTag.end()) {
    shown = found->second.get();
    // The stored object keeps the id the server gave it, so showing it again replaces the earlier
    // notification.
    notify_notification_update(shown, text.title.c_str(), body.c_str(), nullptr);
  } else {
    shown = notify_notification_new(text.title.c_str(), body.c_str(), nullptr);
    // With a tag, the map takes over the reference from notify_notification_new; without one it
    // stays with this function, which drops it after showing.
    if (!text.tag.empty()) state.byTag[text.tag].reset(shown);
  }
  GError* raw = nullptr;
  if (!notify_notification_show(shown, &raw)) {
    const GErrorPtr error(raw);
    std::fprintf(stderr, "desktop notification failed: %s\n",
                 error ? error->message : "unknown error");
  }
  if (text.tag.empty()) g_object_unref(shown);
}

void showOnDesktop(WebKitNotification* notification, NotificationState& state) {
  if (!state.allowed) return;
  const NotificationText text = readText(notification);
  if (state.app)
    sendAsApplication(state.app, text);
  else
    sendToService(text, state);
}

gboolean onShowNotification(WebKitWebView*, WebKitNotification* notification,
                            gpointer data) noexcept {
  guarded("desktop notification",
          [&] { showOnDesktop(notification, *static_cast<NotificationState*>(data)); });
  // TRUE even after a failure, since WebKit would otherwise show the notification its own way.
  return TRUE;
}

}  // namespace

void attachNotifications(GApplication* app, WebKitWebContext* web, WebKitWebView* view,
                         const DesktopSettings& settings) {
  // One window per process: its notifications live as long as the process does.
  static NotificationState stateOfWindow;
  NotificationState* state = &stateOfWindow;
  state->allowed = settings.notificationsAllowed;
  // The application's notifications travel on its session bus; without one, neither way works.
  state->app =
      desktopEntryInstalled() && g_application_get_dbus_connection(app) != nullptr ? app : nullptr;
  g_signal_connect(web, "initialize-notification-permissions", G_CALLBACK(onInitializePermissions),
                   state);
  g_signal_connect(view, "permission-request", G_CALLBACK(onPermissionRequest), state);
  g_signal_connect(view, "show-notification", G_CALLBACK(onShowNotification), state);
}

}  // namespace korvane::linux_host
