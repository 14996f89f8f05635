#include "platform/gtk/application.h"

#include "base/app_id.h"
#include "base/command_line.h"
#include "platform/gtk/activation_token.h"
#include "platform/gtk/dbus_notification_center.h"
#include "platform/gtk/desktop_appearance.h"
#include "platform/gtk/desktop_do_not_disturb.h"
#include "platform/gtk/g_memory_monitor.h"
#include "platform/gtk/g_menu_bar_view.h"
#include "platform/gtk/glib_main_queue.h"
#include "platform/gtk/gtk_shell.h"
#include "platform/gtk/gtk_workspace.h"
#include "platform/gtk/key_file_defaults.h"
#include "platform/gtk/key_shortcuts.h"
#include "platform/gtk/launcher_entry_dock.h"
#include "platform/gtk/network_process_watch.h"
#include "platform/gtk/nurisol_application.h"
#include "platform/gtk/soup_http_client.h"
#include "platform/gtk/spell_checking.h"
#include "platform/gtk/status_notifier_item.h"
#include "platform/gtk/std_threads.h"
#include "platform/gtk/webkit_account_sessions.h"
#include "platform/gtk/webkit_enchant.h"
#include "platform/gtk/webkit_engine.h"

namespace nurisol::gtk {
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

// One page that stays open all day: no back-forward or page cache to keep, and a network
// process that gives its caches back early: above a third of this limit it releases what it
// holds at every check, which kept it from growing over a day of polls in the soak benchmark.
// Pages notice nothing but speed.
void keepEngineMemorySmall() {
  webkit_web_context_set_cache_model(webkit_web_context_get_default(),
                                     WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(pressure, 48);  // MB
  webkit_network_session_set_memory_pressure_settings(pressure);
  webkit_memory_pressure_settings_free(pressure);
}

// What only the network process keeps: each new one must be told again (WebKit 2.50 and 2.54
// give a network process they start after one ended nothing of it). One network process serves
// every account's session, and each session is told for itself.
void tellNetworkProcess(WebKitNetworkSession* session, GTlsCertificate* trusted,
                        const std::string& host) {
  if (trusted)
    webkit_network_session_allow_tls_certificate_for_host(session, trusted, host.c_str());
}

// Everything the running application owns, the options included. Never freed: it lives until
// the process ends.
struct Running {
  Running(const LaunchOptions& options, AppFactory factory)
      : options(options), factory(std::move(factory)) {}
  const LaunchOptions options;
  AppFactory factory;
  GtkApplication* app = nullptr;
  std::optional<std::string> enchantStandInsMissing;  // why spelling is off, if it is
  std::unique_ptr<WebKitAccountSessions> sessions;
  // Asks for the network process the sessions share whatever accounts come and go.
  WebKitNetworkSession* probe = nullptr;
  GTlsCertificate* trusted = nullptr;  // NURISOL_TRUST_CERT's, told to each network process
  std::unique_ptr<NetworkProcessWatch> networkWatch;
  std::unique_ptr<WebKitEngine> engine;
  std::unique_ptr<GMemoryMonitorWatch> memory;
  std::unique_ptr<KeyFileDefaults> defaults;
  GlibMainQueue queue;
  std::unique_ptr<DBusNotificationCenter> notifications;
  std::unique_ptr<LauncherEntryDock> dock;
  std::unique_ptr<StatusNotifierItem> tray;
  std::unique_ptr<SoupHttpClient> http;
  StdThreads threads{queue};
  KeyShortcuts keys;
  std::unique_ptr<DesktopAppearance> appearance;
  std::unique_ptr<DesktopDoNotDisturb> desktopQuiet;
  std::unique_ptr<GMenuBarView> menus;
  std::unique_ptr<GtkWorkspace> workspace;
  std::unique_ptr<SpellChecking> spelling;
  std::unique_ptr<GtkShell> shell;
  std::unique_ptr<Platform> platform;
  std::unique_ptr<ApplicationEvents> del;
  bool launched = false;
};

void tellEveryNetworkSession(Running& r) {
  for (auto* session : r.sessions->liveSessions())
    tellNetworkProcess(session, r.trusted, r.options.config.HOST);
}

// AppDel gives the tray item the unread count, the attention request and entries of its own,
// which run as the menu bar's do; tokens lent by the tray host or the notification server raise
// the main window.
void wireTrayAndTokens(Running& r) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(r.app));
  r.tray = std::make_unique<StatusNotifierItem>(bus, r.queue, r.options.config.NAME,
                                                appIconIn(r.options.appFolder));
  r.tray->setHandlers(
      [&r] {
        if (r.launched) r.del->applicationShouldHandleReopen();
      },
      [&r] { g_application_quit(G_APPLICATION(r.app)); });
  r.tray->setEntryRunner([&r](const MenuItem& item) {
    if (r.menus) r.menus->choose(item);
  });
  auto useToken = [&r](const std::string& token) { useActivationToken(r.app, token); };
  r.tray->setActivationTokenHandler(useToken);
  r.notifications->setActivationTokenHandler(useToken);
}

void onStartup(GApplication*, gpointer data) {
  auto& r = *static_cast<Running*>(data);
  gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()),
                                 r.options.appFolder.c_str());
  gtk_window_set_default_icon_name(kAppId);
  useLaunchActivationToken(r.app);
  // Before anything of WebKit runs, so that it never holds an object of the system's enchant.
  r.enchantStandInsMissing = answerWebKitsEnchantCalls();
  r.trusted = trustedCertificate(r.options);
  keepEngineMemorySmall();
  r.sessions = std::make_unique<WebKitAccountSessions>(r.options.paths, r.queue);
  r.sessions->whenMade([&r](WebKitNetworkSession* session) {
    tellNetworkProcess(session, r.trusted, r.options.config.HOST);
  });
  r.probe = webkit_network_session_new_ephemeral();
  r.http = std::make_unique<SoupHttpClient>(r.queue, r.options.config.HOST, r.trusted);
  r.defaults = std::make_unique<KeyFileDefaults>(r.options.paths.config / "defaults.ini");
  r.notifications = std::make_unique<DBusNotificationCenter>(
      g_application_get_dbus_connection(G_APPLICATION(r.app)), r.queue, r.options.config.NAME,
      appIconIn(r.options.appFolder).string());
  r.dock = std::make_unique<LauncherEntryDock>(r.app, r.queue);
  wireTrayAndTokens(r);
  r.shell = std::make_unique<GtkShell>(r.app, r.queue, *r.sessions, *r.defaults, r.keys);
  r.networkWatch = std::make_unique<NetworkProcessWatch>(r.probe, r.queue, [&r] {
    tellEveryNetworkSession(r);
    r.shell->networkProcessEnded();
  });
  r.engine = std::make_unique<WebKitEngine>(r.queue, *r.networkWatch, *r.sessions,
                                            [&r] { tellEveryNetworkSession(r); });
  r.memory = std::make_unique<GMemoryMonitorWatch>(r.queue);
  r.menus = std::make_unique<GMenuBarView>(r.app, r.queue, r.keys);
  r.appearance =
      std::make_unique<DesktopAppearance>(g_application_get_dbus_connection(G_APPLICATION(r.app)));
  r.desktopQuiet =
      std::make_unique<DesktopDoNotDisturb>(g_application_get_dbus_connection(G_APPLICATION(r.app)),
                                            r.queue, g_settings_schema_source_get_default());
  r.spelling =
      std::make_unique<SpellChecking>(r.app, r.queue, r.options.paths.spelling,
                                      r.options.delays.spellingRelease, r.enchantStandInsMissing);
  r.workspace = std::make_unique<GtkWorkspace>(r.app, r.queue);
  r.platform = std::make_unique<Platform>(
      Platform{*r.shell, r.queue, *r.defaults, *r.sessions, *r.notifications, *r.dock, *r.tray,
               *r.http, r.threads, *r.menus, *r.workspace, *r.engine, *r.memory, *r.desktopQuiet});
  r.del = r.factory(*r.platform, r.options);
  // A hidden main window must not end the application.
  g_application_hold(G_APPLICATION(r.app));
}

// Nothing may stay on screen that no one will answer, and no thread may still be inside enchant
// when the process's static objects go.
void onShutdown(GApplication*, gpointer data) {
  auto& r = *static_cast<Running*>(data);
  if (r.notifications) r.notifications->withdrawAll();
  if (r.spelling) r.spelling->quit();
}

void onActivate(GApplication*, gpointer data) {
  auto& r = *static_cast<Running*>(data);
  if (r.launched) return r.del->applicationShouldHandleReopen();
  r.launched = true;
  r.del->applicationDidFinishLaunching();
}

// --version answers here, before any display opens (--help is GLib's own); a --hidden start
// while the app runs leaves it as it is; --account NAME while it runs shows that account there.
// Started first, the app reads --account itself (CommandLineFlags) as it launches.
gint onLocalOptions(GApplication* app, GVariantDict* options, gpointer data) {
  auto& r = *static_cast<Running*>(data);
  if (g_variant_dict_contains(options, "version")) {
    std::printf("%s\n", versionText(r.options.config).c_str());
    return 0;
  }
  if (const char* account = nullptr;
      g_variant_dict_lookup(options, "account", "^&ay", &account) && account) {
    if (!g_utf8_validate(account, -1, nullptr)) {
      std::fprintf(stderr, "nurisol: --account: the name is not UTF-8 text\n");
      return 2;
    }
    if (!g_application_register(app, nullptr, nullptr)) return 1;
    if (!g_application_get_is_remote(app)) return -1;
    g_action_group_activate_action(G_ACTION_GROUP(app), "account-show",
                                   g_variant_new_string(account));
    // Sent before this process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(app))
      g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return 0;
  }
  if (g_variant_dict_contains(options, "hidden")) {
    if (!g_application_register(app, nullptr, nullptr)) return 1;
    if (g_application_get_is_remote(app)) return 0;
  }
  return -1;
}

std::vector<GOptionEntry> optionEntries() {
  std::vector<GOptionEntry> entries;
  // A value is taken as the bytes given (GLib's filename kind): a string kind would be converted
  // from the locale's character set, and fail for a Korean name under the C locale.
  for (const auto& option : kCommandLineOptions)
    entries.push_back({option.name, 0, G_OPTION_FLAG_NONE,
                       option.argument ? G_OPTION_ARG_FILENAME : G_OPTION_ARG_NONE, nullptr,
                       option.description, option.argument});
  entries.push_back({});
  return entries;
}

// GLib's parser with the app's options: an unknown option is a one-line error and status 2
// (GApplication's own parse would say 1). The help options pass, for GApplication to answer.
bool optionsParse(const std::vector<std::string>& args) {
  std::vector<GOptionEntry> entries = optionEntries();
  entries.pop_back();
  entries.push_back(
      {"help", 'h', G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr});
  entries.push_back(
      {"help-all", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr});
  // The parser writes each option it meets somewhere (a flag's TRUE, a value's text); only its
  // verdict matters here.
  std::vector<gboolean> seen(entries.size(), FALSE);
  std::vector<gchar*> values(entries.size(), nullptr);
  for (size_t i = 0; i < entries.size(); ++i)
    entries[i].arg_data = entries[i].arg == G_OPTION_ARG_FILENAME
                              ? static_cast<gpointer>(&values[i])
                              : static_cast<gpointer>(&seen[i]);
  entries.push_back({});
  GOptionContext* context = g_option_context_new(nullptr);
  g_option_context_set_help_enabled(context, FALSE);
  g_option_context_add_main_entries(context, entries.data(), nullptr);
  // The parser takes out what it reads, so it gets a copy of its own.
  gchar** parsed = g_new0(gchar*, args.size() + 1);
  for (size_t i = 0; i < args.size(); ++i) parsed[i] = g_strdup(args[i].c_str());
  GError* error = nullptr;
  bool ok = g_option_context_parse_strv(context, &parsed, &error);
  if (!ok) {
    std::fprintf(stderr, "nurisol: %s\n", error->message);
    g_error_free(error);
  }
  g_strfreev(parsed);
  for (gchar* value : values) g_free(value);
  g_option_context_free(context);
  return ok;
}

}  // namespace
}  // namespace nurisol::gtk

namespace nurisol {

int runGtkApplication(const LaunchOptions& options, AppFactory factory) {
  using namespace gtk;
  // Docks and notification servers match windows to the desktop entry by this name.
  g_set_prgname(kAppId);
  // The GL renderer loads a GPU driver stack (tens of MiB) to draw one web view; the user's
  // own choice still wins.
  g_setenv("GSK_RENDERER", "cairo", FALSE);
  // ibus's GTK 4 module before 1.5.29 waits for each key in a nested main loop: keys that
  // arrive meanwhile reach the web view inside the wait, out of order, and a syllable the input
  // method commits there can be lost. Plain synchronous handling, its default from 1.5.29 on,
  // keeps keys and commits in order; the user's own choice still wins.
  g_setenv("IBUS_ENABLE_SYNC_MODE", "1", FALSE);
  g_set_application_name(options.config.NAME.c_str());
  // A self-test is a terminal run of its own, never handed to an instance already running.
  auto flags = options.flags.selftest ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
  // Started by D-Bus activation: the Activate call that follows launches the app, once.
  if (options.flags.service && !options.flags.selftest) flags = G_APPLICATION_IS_SERVICE;
  if (!optionsParse(options.args)) return 2;
  auto* running = new Running(options, std::move(factory));
  running->app = newNurisolApplication(kAppId, flags);
  std::vector<GOptionEntry> entries = optionEntries();
  g_application_add_main_option_entries(G_APPLICATION(running->app), entries.data());
  g_application_set_option_context_summary(
      G_APPLICATION(running->app), "누리솔 대화 화면을 띄우고, 창을 닫아도 새 메시지를 알려요.");
  g_signal_connect(running->app, "handle-local-options", G_CALLBACK(onLocalOptions), running);
  g_signal_connect(running->app, "startup", G_CALLBACK(onStartup), running);
  g_signal_connect(running->app, "activate", G_CALLBACK(onActivate), running);
  g_signal_connect(running->app, "shutdown", G_CALLBACK(onShutdown), running);
  std::vector<char*> argv;
  for (const auto& arg : options.args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  return g_application_run(G_APPLICATION(running->app), static_cast<int>(options.args.size()),
                           argv.data());
}

}  // namespace nurisol
