#include "platform/gtk/gtk_shell.h"

#include "base/loose_json.h"
#include "platform/gtk/accessible_name.h"
#include "platform/gtk/application_hiding.h"
#include "platform/gtk/gtk_main_window.h"
#include "platform/gtk/gtk_popup_window.h"
#include "platform/gtk/gtk_web_view.h"

namespace nurisol::gtk {
namespace {

// The script world of the "native" handler and its relay: the page's own scripts run in
// another one and cannot reach it.
constexpr const char* kBridgeWorld = "nurisol-bridge";
// The script world where embedded frames report their own link clicks, out of their scripts'
// reach.
constexpr const char* kFramesWorld = "nurisol-frames";
// A web view is a group to screen readers, which the windows name ("대화 화면"): GTK 4.14 and
// later give the view's own role no name at all, and GTK 4.8 calls it by its type.
constexpr GtkAccessibleRole kWebViewRole = GTK_ACCESSIBLE_ROLE_GROUP;

void addUserScript(WebKitUserContentManager* manager, const std::string& source,
                   const WebViewSetup& setup, const char* world /* null: the page's */) {
  std::vector<const char*> allow;
  for (const auto& pattern : setup.scriptAllowList) allow.push_back(pattern.c_str());
  allow.push_back(nullptr);
  auto frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME;
  auto time = WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START;
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), frames, time, world, allow.data(),
                                               nullptr)
            : webkit_user_script_new(source.c_str(), frames, time, allow.data(), nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

// Into every embedded frame, of any origin: the script itself leaves top documents alone.
void addFrameScript(WebKitUserContentManager* manager, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kFramesWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace

void GtkShell::ensureSharedSetup(const WebViewSetup& setup) {
  if (!settings) {
    settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    // A chat page gains nothing from GPU compositing, which costs over 100 MiB per process.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Two fingers swiped sideways on a touchpad go back and forward.
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, TRUE);
    contentManager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(contentManager, "native",
                                                                kBridgeWorld);
    g_signal_connect(contentManager, "script-message-received::native", G_CALLBACK(onScriptMessage),
                     this);
    addUserScript(contentManager, setup.bootstrapScript, setup, nullptr);
    addUserScript(contentManager, setup.relayScript, setup, kBridgeWorld);
    webkit_user_content_manager_register_script_message_handler(contentManager, "pageDownloads",
                                                                kBridgeWorld);
    g_signal_connect(contentManager, "script-message-received::pageDownloads",
                     G_CALLBACK(onPageDownloadLink), this);
    addUserScript(contentManager, setup.pageDownloadScript, setup, kBridgeWorld);
    webkit_user_content_manager_register_script_message_handler(contentManager, "frameLinks",
                                                                kFramesWorld);
    g_signal_connect(contentManager, "script-message-received::frameLinks", G_CALLBACK(onFrameLink),
                     this);
    addFrameScript(contentManager, setup.frameLinkScript);
  }
}

// The engine hands over the posted value; it reaches the logic as JSON, checked there.
void GtkShell::onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  auto* me = static_cast<GtkShell*>(self);
  if (!me->webViewEvents || !value) return;
  g_autofree gchar* json = jsc_value_to_json(value, 0);
  if (!json) return;
  // Too deep a value reads as null, which does nothing.
  me->webViewEvents->didReceiveScriptMessage(decodeJson(json).value_or(Json()));
}

void GtkShell::onFrameLink(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  auto* me = static_cast<GtkShell*>(self);
  if (!me->webViewEvents || !value || !jsc_value_is_string(value)) return;
  g_autofree gchar* url = jsc_value_to_string(value);
  if (url) me->webViewEvents->didActivateLinkInEmbeddedFrame(url);
}

void GtkShell::onPageDownloadLink(WebKitUserContentManager*, JSCValue* value, gpointer self) {
  auto* me = static_cast<GtkShell*>(self);
  if (!me->webViewEvents || !value || !jsc_value_is_string(value)) return;
  g_autofree gchar* url = jsc_value_to_string(value);
  if (url) me->webViewEvents->didClickDownloadLinkInPage(url);
}

std::unique_ptr<WebView> GtkShell::createWebView(const WebViewSetup& setup) {
  requireMainThread(queue, "createWebView");
  ensureSharedSetup(setup);
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings", settings,
      "user-content-manager", contentManager, "accessible-role", kWebViewRole, nullptr));
  hideEngineTextViews(view);
  webkit_web_view_set_zoom_level(view, setup.zoom);
  return std::make_unique<GtkWebView>(view, webViewEvents, queue);
}

// A related view shares the opener's web process and session only: settings and scripts must
// be handed over, or the popup would have no bridge and no bootstrap script.
Shell::Popup GtkShell::createPopup(WebView& opener, const std::string& title,
                                   WindowEvents& events) {
  requireMainThread(queue, "createPopup");
  auto* related = dynamic_cast<GtkWebView&>(opener).webkitView();
  auto* view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "related-view", related, "settings", settings, "user-content-manager",
      contentManager, "accessible-role", kWebViewRole, nullptr));
  hideEngineTextViews(view);
  auto web = std::make_unique<GtkWebView>(view, webViewEvents, queue);
  auto window = std::make_unique<GtkPopupWindow>(app, queue, title, *web, events);
  adopt(window->gtkWindow());
  return {std::move(window), std::move(web)};
}

void GtkShell::setWebViewEvents(WebViewEvents& events) {
  requireMainThread(queue, "setWebViewEvents");
  webViewEvents = &events;
}

void GtkShell::setDownloadEvents(DownloadEvents& events) {
  requireMainThread(queue, "setDownloadEvents");
  downloadEvents = &events;
  g_signal_connect(session, "download-started", G_CALLBACK(onDownloadStarted), this);
}

// Where the engine starts a download, whatever started it: a refused one ends here, before it
// has a name or a file, and says nothing.
void GtkShell::onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self) {
  auto* me = static_cast<GtkShell*>(self);
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  if (!me->webViewEvents || !me->webViewEvents->downloadMayStart(uri ? uri : "")) {
    webkit_download_cancel(download);
    return;
  }
  g_signal_connect(download, "decide-destination", G_CALLBACK(onDecideDestination), self);
  g_signal_connect(download, "created-destination", G_CALLBACK(onCreatedDestination), self);
  g_signal_connect(download, "failed", G_CALLBACK(onDownloadFailed), self);
  g_signal_connect(download, "finished", G_CALLBACK(onDownloadFinished), self);
}

gboolean GtkShell::onDecideDestination(WebKitDownload* download, const char* suggested,
                                       gpointer self) {
  auto* me = static_cast<GtkShell*>(self);
  auto path = me->downloadEvents->downloadDestination(suggested ? suggested : "");
  webkit_download_set_destination(download, path.c_str());
  return TRUE;
}

// What is at the destination is this download's only once the engine says it created it.
void GtkShell::onCreatedDestination(WebKitDownload* download, const char*, gpointer) {
  g_object_set_data(G_OBJECT(download), "nurisol-created", GINT_TO_POINTER(1));
}

// The engine reports "finished" after "failed" too: only a download that did not fail is shown.
void GtkShell::onDownloadFailed(WebKitDownload* download, GError* error, gpointer self) {
  g_object_set_data(G_OBJECT(download), "nurisol-failed", GINT_TO_POINTER(1));
  const char* destination = webkit_download_get_destination(download);
  std::optional<std::filesystem::path> file;
  if (destination) file = destination;
  bool created = g_object_get_data(G_OBJECT(download), "nurisol-created") != nullptr;
  static_cast<GtkShell*>(self)->downloadEvents->downloadDidFail(file, created,
                                                                error ? error->message : "");
}

void GtkShell::onDownloadFinished(WebKitDownload* download, gpointer self) {
  if (g_object_get_data(G_OBJECT(download), "nurisol-failed")) return;
  const char* destination = webkit_download_get_destination(download);
  std::optional<std::filesystem::path> file;
  if (destination) file = destination;
  static_cast<GtkShell*>(self)->downloadEvents->downloadDidFinish(file);
}

std::unique_ptr<Window> GtkShell::createWindow(const WindowSetup& setup, WebView& content,
                                               WindowEvents& events) {
  requireMainThread(queue, "createWindow");
  auto window = std::make_unique<GtkMainWindow>(
      app, queue, setup, dynamic_cast<GtkWebView&>(content), events, defaults);
  adopt(window->gtkWindow());
  return window;
}

void GtkShell::adopt(GtkWindow* window) {
  keys.attach(window);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(onWindowActiveChanged), this);
  g_signal_connect(window, "notify::visible", G_CALLBACK(onWindowActiveChanged), this);
}

// A hidden window can keep reporting is-active: only what the user can see counts.
bool GtkShell::isActive() const {
  requireMainThread(queue, "isActive");
  for (GList* w = gtk_application_get_windows(app); w; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && gtk_window_is_active(GTK_WINDOW(w->data)))
      return true;
  return false;
}

void GtkShell::setActivationHandler(std::function<void()> handler) {
  requireMainThread(queue, "setActivationHandler");
  activationHandler = std::move(handler);
}

void GtkShell::onWindowActiveChanged(GObject*, GParamSpec*, gpointer self) {
  auto* me = static_cast<GtkShell*>(self);
  bool active = me->isActive();
  if (active && !me->wasActive && me->activationHandler) me->activationHandler();
  me->wasActive = active;
}

void GtkShell::networkProcessEnded() {
  requireMainThread(queue, "networkProcessEnded");
  if (webViewEvents) webViewEvents->networkProcessDidTerminate();
}

void GtkShell::unhide() {
  requireMainThread(queue, "unhide");
  unhideApplication(app);
}

void GtkShell::quit() {
  requireMainThread(queue, "quit");
  g_application_quit(G_APPLICATION(app));
}

}  // namespace nurisol::gtk
