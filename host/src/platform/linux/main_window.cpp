/*
 * Builds the main window with its WebKit view and carries the traffic between page and host.
 * Requests for the app scheme are answered from the context's resources; bridge messages are
 * checked, dispatched as commands and answered through WebKit's reply object, possibly later;
 * navigations are loaded, downloaded, sent outside or dropped. The handlers for these share one
 * heap state. Order matters when opening: rendering is chosen before WebKit objects exist, the web
 * context and content manager come before the view that needs them, and the signals are connected
 * before the first load.
 */
#include "platform/linux/main_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>

#include "core/bridge_check.h"
#include "core/desktop_settings.h"
#include "core/identity.h"
#include "core/navigation.h"
#include "core/page_scripts.h"
#include "core/rendering_policy.h"
#include "platform/linux/downloads.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/graphics_facts.h"
#include "platform/linux/guarded.h"
#include "platform/linux/notifications.h"
#include "platform/linux/open_external.h"
#include "platform/linux/test_probe.h"

namespace korvane::linux_host {

namespace {

// Lives as long as the GTK loop; every signal handler gets it as user data.
struct WindowState {
  // Borrowed, like the command table below: the caller of openMainWindow must keep both alive
  // while the loop runs.
  const AppContext* context = nullptr;
  const CommandTable* commands = nullptr;
  Dispatch dispatch;
  // Goes both into the injected bridge script and into the check of each incoming message, so the
  // two have to agree.
  std::string runKey;
  // Null until openMainWindow creates the view, which happens after the context and content
  // manager have been given this state. Handlers that use it run only once a page is loaded.
  WebKitWebView* view = nullptr;
};

const std::string appUrl = std::string(identity::appOrigin) + std::string(identity::entryPath);

void finishSchemeRequest(WebKitURISchemeRequest* request, const WindowState& state) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only our own host is served; korvane://anything-else/ finds nothing.
  const auto response =
      isOwnOrigin(uri ? uri : "")
          ? serveResource(state.context->resources, webkit_uri_scheme_request_get_path(request),
                          state.context->contentPolicy)
          : serveResource({}, "", "");
  // g_bytes_new copies the body, so WebKit can go on reading the stream after `response` is gone.
  // The stream holds its own reference to the bytes, which is why ours is dropped at once.
  GBytes* bytes = g_bytes_new(response.body.data(), response.body.size());
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  const GObjectPtr<WebKitURISchemeResponse> answer(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(response.body.size())));
  webkit_uri_scheme_response_set_status(answer.get(), static_cast<guint>(response.status), nullptr);
  webkit_uri_scheme_response_set_content_type(answer.get(), response.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", response.contentType.c_str());
  for (const auto& [name, value] : response.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  // The response takes ownership of the headers, so they are not freed here.
  webkit_uri_scheme_response_set_http_headers(answer.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, answer.get());
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) noexcept {
  guarded("serving the user interface",
          [&] { finishSchemeRequest(request, *static_cast<WindowState*>(data)); });
}

// Replies {ok, value}: the bridge script turns it into fulfilment or rejection with the value as
// is.
void replyToPage(WebKitScriptMessageReply* reply, JSCContext* js, const CommandResult& result) {
  const nlohmann::ordered_json envelope{{"ok", result.ok}, {"value", result.value}};
  // Invalid UTF-8 in a command's value becomes the replacement character. The default would throw,
  // and the page would be left waiting for its answer. A success with value 5 is sent as
  // {"ok":true,"value":5}.
  const std::string text =
      envelope.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  const GObjectPtr<JSCValue> value(jsc_value_new_from_json(js, text.c_str()));
  webkit_script_message_reply_return_value(reply, value.get());
}

// Takes a message through parsing, the origin and key check, the argument check and then dispatch.
// Each early exit answers the page itself; past those, the completion callback owns the duty to
// answer.
void handleBridgeMessage(JSCValue* posted, WebKitScriptMessageReply* reply, WindowState& state) {
  const GCharPtr text(jsc_value_to_json(posted, 0));
  auto message = parseBridgeMessage(text ? text.get() : "");
  const char* viewUri = webkit_web_view_get_uri(state.view);
  // Unreadable messages and those that fail the check get the same answer, and no command runs.
  // The address checked is the view's at this moment, with a missing one passed as empty.
  if (!message || !acceptBridgeMessage(*message, viewUri ? viewUri : "", state.runKey)) {
    webkit_script_message_reply_return_error_message(reply, "refused");
    return;
  }
  // Bad arguments from an accepted message are answered like a failed command, in the usual
  // envelope, so the page's bridge script handles them as any other rejection.
  if (message->argsError) {
    replyToPage(reply, jsc_value_get_context(posted), CommandResult::failure(*message->argsError));
    return;
  }
  // The reply and its script context are kept until the command answers, possibly later.
  webkit_script_message_reply_ref(reply);
  // jsc_value_get_context only lends the context, and `posted` may be gone by the time the command
  // answers, so a reference of our own is needed.
  g_object_ref(jsc_value_get_context(posted));
  JSCContext* js = jsc_value_get_context(posted);
  // Messages reach only the main window's own content manager, so they come from its web view.
  dispatchCommand(*state.commands, message->command, std::move(message->args), CommandContext{true},
                  state.dispatch, [reply, js](CommandResult result) {
                    // The guard sits inside the callback so that both references are released even
                    // if building the reply throws. The callback must run exactly once: without a
                    // call the references leak, with two they are released twice. It touches
                    // WebKit objects, so it belongs on the main thread.
                    guarded("answering the page", [&] { replyToPage(reply, js, result); });
                    webkit_script_message_reply_unref(reply);
                    g_object_unref(js);
                  });
}

gboolean onBridgeMessage(WebKitUserContentManager*, JSCValue* posted,
                         WebKitScriptMessageReply* reply, gpointer data) noexcept {
  guarded("bridge message",
          [&] { handleBridgeMessage(posted, reply, *static_cast<WindowState*>(data)); });
  // TRUE claims the message for this handler, also when the reply follows later.
  return TRUE;
}

void openOutside(const std::string& uri) {
  if (const auto error = openWithDefaultHandler(uri)) std::fprintf(stderr, "%s\n", error->c_str());
}

// Settles link clicks and new-window requests through decideNavigation. Each path through the
// guarded block makes one decision: download, use or ignore.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) noexcept {
  // Other decisions, such as those on responses, are left to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  guarded("navigation policy", [&] {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string uri = raw ? raw : "";
    const auto verdict = decideNavigation(uri);
    if (verdict == NavigationDecision::Download) {
      // WebKit then raises download-started on the context, where attachDownloads has its handler.
      webkit_policy_decision_download(decision);
      return;
    }
    // Loading is allowed only in the existing view. A new-window request with the verdict Load
    // falls through to the ignore below and opens nothing, neither here nor outside.
    if (verdict == NavigationDecision::Load &&
        type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      webkit_policy_decision_use(decision);
      return;
    }
    // Ignored first, so the view stays on its page while the desktop's own handler opens the
    // address.
    webkit_policy_decision_ignore(decision);
    if (verdict == NavigationDecision::OpenExternally) openOutside(uri);
  });
  return TRUE;
}

// The window never grows a second one; the policy above already sent web addresses outside.
GtkWidget* onCreateWebView(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept {
  return nullptr;
}

// Keeps the page's storage and cache in folders named after the identifier, under the user's data
// and cache directories. Returns a new reference that the caller must release.
WebKitWebsiteDataManager* newDataManager(const HostEnvironment& environment) {
  const std::string folder(identity::identifier);
  GCharPtr dataDir(g_build_filename(g_get_user_data_dir(), folder.c_str(), nullptr));
  GCharPtr cacheDir(g_build_filename(g_get_user_cache_dir(), folder.c_str(), nullptr));
  auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(
      g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dataDir.get(),
                   "base-cache-directory", cacheDir.get(), nullptr));
  // Without a configured proxy the manager stays in WebKit's default proxy mode.
  if (!environment.webviewProxy.empty()) {
    // The null list means no host is exempt: with a custom proxy, everything goes through it.
    WebKitNetworkProxySettings* proxy =
        webkit_network_proxy_settings_new(environment.webviewProxy.c_str(), nullptr);
    webkit_website_data_manager_set_network_proxy_settings(manager,
                                                           WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  return manager;
}

// Accepts the certificate for the hosts of webviewServiceHosts() and leaves verification of other
// hosts as it was. A file that cannot be loaded is reported and start-up goes on without it.
void trustTestCertificate(WebKitWebContext* web, const std::string& certificateFile) {
  GError* raw = nullptr;
  const GObjectPtr<GTlsCertificate> certificate(
      g_tls_certificate_new_from_file(certificateFile.c_str(), &raw));
  // Wrapped only after the call, because that is when `raw` receives its value. On success it
  // stays null and nothing is freed.
  const GErrorPtr error(raw);
  if (!certificate) {
    std::fprintf(stderr, "KORVANE_WEBVIEW_CA ignored: %s\n", error ? error->message : "unreadable");
    return;
  }
  for (const auto host : webviewServiceHosts()) {
    webkit_web_context_allow_tls_certificate_for_host(web, certificate.get(),
                                                      std::string(host).c_str());
  }
}

// Sets up storage, the app scheme and the optional certificate before any view exists, so the
// first load already finds the scheme registered. Returns a new reference; the local manager
// handle can go, as the context keeps its own.
WebKitWebContext* newWebContext(WindowState& state) {
  const GObjectPtr<WebKitWebsiteDataManager> manager(newDataManager(state.context->environment));
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(manager.get());
  const std::string scheme(identity::appScheme);
  // The last argument is the destroy callback for the state: null, since WebKit must not free what
  // other handlers share.
  webkit_web_context_register_uri_scheme(web, scheme.c_str(), onSchemeRequest, &state, nullptr);
  // Secure, so the page may use https fetches and storage like any https page.
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (!state.context->environment.webviewCa.empty())
    trustTestCertificate(web, state.context->environment.webviewCa);
  return web;
}

// Injects a script only into the top frame of pages from our own origin, before the page's own
// scripts run. Embedded frames and foreign pages therefore do not receive the run key that the
// bridge script carries.
void addTopFrameScript(WebKitUserContentManager* content, const std::string& source) {
  const std::string ourPages = std::string(identity::appOrigin) + "/*";
  const char* const allowList[] = {ourPages.c_str(), nullptr};
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The content manager holds its own reference from here on.
  webkit_user_script_unref(script);
}

WebKitUserContentManager* newContentManager(WindowState& state) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string channel(bridgeHandlerName);
  // The null world name selects the page's default script world, the same one the injected scripts
  // run in, so they can reach the channel.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel.c_str(),
                                                                         nullptr);
  // The part after "::" is a signal detail: the handler is called for this channel's messages and
  // for no other.
  const std::string signal = "script-message-with-reply-received::" + channel;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(onBridgeMessage), &state);
  addTopFrameScript(content, bridgeScript(state.runKey));
  addTopFrameScript(content, std::string(linkClickScript()));
  return content;
}

DesktopSettings readDesktopSettings() {
  const std::string path = desktopSettingsPath(g_get_user_config_dir());
  gchar* raw = nullptr;
  // A missing or unreadable file is not an error: it yields default settings. `raw` is then still
  // null, so there is nothing to free.
  if (!g_file_get_contents(path.c_str(), &raw, nullptr, nullptr)) return {};
  const GCharPtr text(raw);
  return parseDesktopSettings(text.get());
}

GtkWidget* newMainWindow(GtkApplication* app, const HostEnvironment& environment) {
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_title(GTK_WINDOW(window), std::string(windowTitleFor(environment)).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), identity::windowWidth, identity::windowHeight);
  GdkGeometry minimum{};
  minimum.min_width = identity::minWindowWidth;
  minimum.min_height = identity::minWindowHeight;
  // GTK reads only the fields named by the flag, so the remaining zeros in `minimum` set no
  // limits.
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_decorated(GTK_WINDOW(window), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(window), TRUE);
  // The themed icon the package installs; docks and window switchers show it for the window.
  gtk_window_set_icon_name(GTK_WINDOW(window), std::string(identity::identifier).c_str());
  return window;
}

// The switch has no default branch, so compilers can warn when a new enumerator is left out. A
// value outside the enum ends in Never, which needs no working GPU.
WebKitHardwareAccelerationPolicy webkitPolicy(RenderingPolicy policy) {
  switch (policy) {
    case RenderingPolicy::Always:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
    case RenderingPolicy::OnDemand:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_ON_DEMAND;
    case RenderingPolicy::Never:
      return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  }
  return WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
}

// WebKit reads the frame transport from the environment when it starts the web process, so
// it is set before any WebKit object exists.
RenderingChoice chooseRendering() {
  const RenderingChoice choice = decideRenderingPolicy(readGraphicsFacts());
  // FALSE keeps a value that is already in the environment, so a setting made by the user wins
  // over this choice.
  if (choice.disableDmabufRenderer) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  return choice;
}

// Works on the view's own settings, so the view has to exist; it is called before the first load,
// so the page starts under the chosen policy. The log line gives the policy with its reason.
void applyRenderingPolicy(WebKitWebView* view, const RenderingChoice& choice) {
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   webkitPolicy(choice.policy));
  std::fprintf(stderr, "[render] hardware acceleration %s (%s)%s\n",
               std::string(renderingPolicyName(choice.policy)).c_str(), choice.reason.c_str(),
               choice.disableDmabufRenderer ? ", shared-memory frames" : "");
}

}  // namespace

// Assembles the window and returns it as a borrowed pointer, since GTK owns top-level windows.
// `exitStatus` must outlive this call when a probe path is set, because the probe receives it by
// reference.
GtkWindow* openMainWindow(GtkApplication* app, const AppContext& context,
                          const CommandTable& commands, const Dispatch& dispatch,
                          const std::string& runKey, int& exitStatus) {
  // The one window of the process: its handlers use this state until the process ends.
  auto* state = new WindowState{&context, &commands, dispatch, runKey, nullptr};
  const RenderingChoice rendering = chooseRendering();
  // These two handles drop their references when this function returns; the view holds its own to
  // both from its construction on.
  const GObjectPtr<WebKitWebContext> web(newWebContext(*state));
  const GObjectPtr<WebKitUserContentManager> content(newContentManager(*state));
  GtkWidget* window = newMainWindow(app, context.environment);
  // Both properties can be set only at construction, so the view is made with g_object_new and
  // cannot be given them later.
  state->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web.get(),
                                             "user-content-manager", content.get(), nullptr));
  applyRenderingPolicy(state->view, rendering);
  g_signal_connect(state->view, "decide-policy", G_CALLBACK(onDecidePolicy), state);
  g_signal_connect(state->view, "create", G_CALLBACK(onCreateWebView), state);
  attachNotifications(G_APPLICATION(app), web.get(), state->view, readDesktopSettings());
  attachDownloads(web.get(), GTK_WINDOW(window), context.environment.saveDir);
  // The container takes over the view's floating reference, so the view lives as long as the
  // window holds it.
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(state->view));
  if (!context.environment.probePath.empty()) {
    attachTestProbe(state->view, GTK_WINDOW(window), context.environment.probePath,
                    context.environment.probeTimeoutSeconds, exitStatus);
  }
  // Loaded last, so that the first navigation already meets the policy handler, the scheme, the
  // bridge and the download hook.
  webkit_web_view_load_uri(state->view, appUrl.c_str());
  gtk_widget_show_all(window);
  gtk_window_present(GTK_WINDOW(window));
  return GTK_WINDOW(window);
}

}  // namespace korvane::linux_host
