#include "platform/gtk/application.h"

#include "app/app_del.h"
#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/http_client.h"
#include "platform/gtk/notification_center.h"

namespace nurisol::gtk {

std::unique_ptr<WebView> GtkShell::createWebView(const WebViewSetup& setup) {
  if (!settings) {
    settings = webkit_settings_new();
    webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    // A chat page gains nothing from GPU compositing, which costs over 100 MiB per process.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    contentManager = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(contentManager, "native", nullptr);
    WebKitUserScript* script =
        webkit_user_script_new(setup.bootstrapScript.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(contentManager, script);
    webkit_user_script_unref(script);
  }
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session, "settings",
                                   settings, "user-content-manager", contentManager, nullptr));
  webkit_web_view_set_zoom_level(view, setup.zoom);
  return std::make_unique<GtkWebView>(view);
}

std::unique_ptr<Window> GtkShell::createWindow(const WindowSetup& setup, WebView& content,
                                               WindowEvents& events) {
  auto window = std::make_unique<GtkMainWindow>(app, setup, dynamic_cast<GtkWebView&>(content),
                                                events, defaults);
  g_signal_connect(window->gtkWindow(), "notify::is-active", G_CALLBACK(onWindowActiveChanged),
                   this);
  g_signal_connect(window->gtkWindow(), "notify::visible", G_CALLBACK(onWindowActiveChanged), this);
  return window;
}

// A hidden window can keep reporting is-active: only what the user can see counts.
bool GtkShell::isActive() const {
  for (GList* w = gtk_application_get_windows(app); w; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && gtk_window_is_active(GTK_WINDOW(w->data)))
      return true;
  return false;
}

void GtkShell::setActivationHandler(std::function<void()> handler) {
  activationHandler = std::move(handler);
}

void GtkShell::onWindowActiveChanged(GObject*, GParamSpec*, gpointer self) {
  auto* me = static_cast<GtkShell*>(self);
  bool active = me->isActive();
  if (active && !me->wasActive) {
    me->dock.clearAttention();
    if (me->activationHandler) me->activationHandler();
  }
  me->wasActive = active;
}

void GtkShell::quit() { g_application_quit(G_APPLICATION(app)); }

namespace {

// The development certificate named by NURISOL_TRUST_CERT, or null.
GTlsCertificate* trustedCertificate(const LaunchOptions& options) {
  if (!options.trustCertPath) return nullptr;
  GError* error = nullptr;
  GTlsCertificate* cert = g_tls_certificate_new_from_file(options.trustCertPath->c_str(), &error);
  if (!cert) {
    g_printerr("NURISOL_TRUST_CERT: %s\n", error->message);
    g_error_free(error);
  }
  return cert;
}

// One explicit persistent network session: cookies in SQLite, or every login is lost at quit.
WebKitNetworkSession* createNetworkSession(const LaunchOptions& options, GTlsCertificate* trusted) {
  g_mkdir_with_parents(options.paths.data.c_str(), 0700);
  auto* session =
      webkit_network_session_new(options.paths.data.c_str(), options.paths.cache.c_str());
  auto cookieFile = options.paths.data / "cookies.sqlite";
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session),
                                               cookieFile.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  if (trusted)
    webkit_network_session_allow_tls_certificate_for_host(session, trusted,
                                                          options.config.HOST.c_str());
  return session;
}

// Everything the running application owns. Never freed: it lives until the process ends.
struct Running {
  Running(const LaunchOptions& options, std::ostream& report) : options(options), report(report) {}
  const LaunchOptions& options;
  std::ostream& report;
  GtkApplication* app = nullptr;
  WebKitNetworkSession* session = nullptr;
  std::unique_ptr<KeyFileDefaults> defaults;
  GlibMainQueue queue;
  std::unique_ptr<WebKitCookieStore> cookies;
  std::unique_ptr<DBusNotificationCenter> notifications;
  std::unique_ptr<LauncherEntryDock> dock;
  std::unique_ptr<SoupHttpClient> http;
  StdThreads threads;
  std::unique_ptr<GtkShell> shell;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<AppDel> del;
  bool launched = false;
};

// Ctrl+W asks the window in front to close: the main window then only hides.
void installCloseWindowAction(GtkApplication* app) {
  GSimpleAction* close = g_simple_action_new("close-window", nullptr);
  g_signal_connect(
      close, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer app) {
        if (GtkWindow* window = gtk_application_get_active_window(GTK_APPLICATION(app)))
          gtk_window_close(window);
      }),
      app);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(close));
  g_object_unref(close);
  const char* accels[] = {"<Control>w", nullptr};
  gtk_application_set_accels_for_action(app, "app.close-window", accels);
}

void onStartup(GApplication*, gpointer data) {
  auto& r = *static_cast<Running*>(data);
  gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                 r.options.appFolder.c_str());
  gtk_window_set_default_icon_name(kAppId);
  installCloseWindowAction(r.app);
  GTlsCertificate* trusted = trustedCertificate(r.options);
  r.session = createNetworkSession(r.options, trusted);
  r.http = std::make_unique<SoupHttpClient>(r.options.config.HOST, trusted);
  if (trusted) g_object_unref(trusted);
  r.defaults = std::make_unique<KeyFileDefaults>(r.options.paths.config / "defaults.ini");
  r.cookies = std::make_unique<WebKitCookieStore>(r.session);
  r.notifications = std::make_unique<DBusNotificationCenter>(
      g_application_get_dbus_connection(G_APPLICATION(r.app)), r.queue, r.options.config.NAME,
      (r.options.appFolder / (std::string(kAppId) + ".svg")).string());
  r.dock = std::make_unique<LauncherEntryDock>(r.app);
  r.shell = std::make_unique<GtkShell>(r.app, r.session, *r.defaults, *r.dock);
  r.platform = std::make_unique<Platform>(Platform{*r.shell, r.queue, *r.defaults, *r.cookies,
                                                   *r.notifications, *r.dock, *r.http, r.threads});
  r.del = std::make_unique<AppDel>(r.options.config, r.options.delays, *r.platform, r.options.test,
                                   r.report);
  // A hidden main window must not end the application.
  g_application_hold(G_APPLICATION(r.app));
}

void onActivate(GApplication*, gpointer data) {
  auto& r = *static_cast<Running*>(data);
  if (r.launched) return r.del->applicationShouldHandleReopen();
  r.launched = true;
  r.del->applicationDidFinishLaunching();
}

}  // namespace
}  // namespace nurisol::gtk

namespace nurisol {

int runGtkApplication(const LaunchOptions& options, std::ostream& report) {
  using namespace gtk;
  // Docks and notification servers match windows to the desktop entry by this name.
  g_set_prgname(kAppId);
  // The GL renderer loads a GPU driver stack (tens of MiB) to draw one web view; the user's
  // own choice still wins.
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  g_set_application_name(options.config.NAME.c_str());
  // A self-test is a terminal run of its own, never handed to an instance already running.
  auto flags = options.test ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  auto* running = new Running(options, report);
  running->app = gtk_application_new(kAppId, flags);
  g_signal_connect(running->app, "startup", G_CALLBACK(onStartup), running);
  g_signal_connect(running->app, "activate", G_CALLBACK(onActivate), running);
  // Our own arguments were read already; GApplication would reject "--selftest".
  char* argv0[] = {const_cast<char*>("nurisol"), nullptr};
  return g_application_run(G_APPLICATION(running->app), 1, argv0);
}

}  // namespace nurisol
