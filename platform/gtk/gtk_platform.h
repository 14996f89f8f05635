// The GTK/WebKit/GIO implementations of the platform interfaces.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/app_id.h"
#include "platform/cookie_store.h"
#include "platform/defaults.h"
#include "platform/dock.h"
#include "platform/gtk/find_bar.h"
#include "platform/gtk/shortcuts.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/shell.h"
#include "platform/threads.h"
#include "platform/tray.h"

namespace nurisol::gtk {

// The default main context. Created on the main thread, which it then recognises.
class GlibMainQueue : public MainQueue {
 public:
  void post(std::function<void()> work) override;
  void after(std::chrono::milliseconds delay, std::function<void()> work) override;
  bool isMainThread() const override { return std::this_thread::get_id() == mainThread; }

 private:
  std::thread::id mainThread = std::this_thread::get_id();
};

// A GKeyFile under the configuration folder; every set rewrites it atomically.
class KeyFileDefaults : public Defaults {
 public:
  explicit KeyFileDefaults(std::filesystem::path file);
  ~KeyFileDefaults() override;
  std::optional<std::string> get(const std::string& key) const override;
  void set(const std::string& key, const std::string& value) override;

 private:
  std::filesystem::path file;
  mutable std::mutex mutex;
  GKeyFile* keys;
};

class WebKitCookieStore : public CookieStore {
 public:
  explicit WebKitCookieStore(WebKitNetworkSession* session) : session(session) {}
  void getAllCookies(std::function<void(std::vector<Cookie>)> completion) override;

 private:
  WebKitNetworkSession* session;
};

class StdThreads : public Threads {
 public:
  void startDetached(std::function<void()> body) override;
  void sleepFor(std::chrono::milliseconds pause) override;
};

// The Unity LauncherEntry protocol, understood by KDE, Ubuntu's dock, Dash to Dock and Plank;
// attention also sets the X11 urgency hint of the application's windows.
class LauncherEntryDock : public Dock {
 public:
  explicit LauncherEntryDock(GtkApplication* app) : app(app) {}
  void setBadgeCount(int64_t count) override;
  void requestCriticalAttention() override;
  // The application became active: the request is answered.
  void clearAttention();
  // The tray item shows the same attention; may be null.
  void setTray(Tray* item) { tray = item; }

 private:
  void setUrgent(bool urgent);
  GtkApplication* app;
  Tray* tray = nullptr;
  bool urgent = false;
};

// Hands the application's main window a token another process (the notification server, the
// tray host) gave us to raise it with: a startup id on X11, an XDG activation token on
// Wayland. It is used when the window is next presented.
void useActivationToken(GtkApplication* app, const std::string& token);

class GtkWebView : public WebView {
 public:
  // `events` receives every navigation, popup, close and permission request of this view.
  GtkWebView(WebKitWebView* view, WebViewEvents* events);
  ~GtkWebView() override;
  std::string uri() const override;
  void showHtml(const std::string& html) override;
  void load(const std::string& url, std::chrono::seconds limit) override;
  void reload() override;
  double zoom() const override;
  void setZoom(double factor) override;
  void evaluate(const std::string& script,
                std::function<void(const ScriptResult&)> completion) override;
  GtkWidget* widget() const { return GTK_WIDGET(view); }
  WebKitWebView* webkitView() const { return view; }

 private:
  static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static void onClose(WebKitWebView*, gpointer self);
  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer self);
  static gboolean onFileChooser(WebKitWebView*, WebKitFileChooserRequest* request, gpointer self);
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  void decideAction(WebKitNavigationPolicyDecision* decision, bool newWindow);
  void decideResponse(WebKitResponsePolicyDecision* decision);
  void cancelLoadLimit();

  WebKitWebView* view;
  WebViewEvents* events;
  guint loadLimitTimer = 0;
};

class GtkMainWindow : public Window {
 public:
  GtkMainWindow(GtkApplication* app, const WindowSetup& setup, GtkWebView& content,
                WindowEvents& events, Defaults& defaults);
  void present() override;
  void hide() override;
  bool isVisible() const override;
  bool isMinimized() const override;
  void setTitle(const std::string& title) override { gtk_window_set_title(window, title.c_str()); }
  GtkWindow* gtkWindow() const { return window; }

 private:
  static gboolean onCloseRequest(GtkWindow* window, gpointer self);
  static void onActiveChanged(GObject* window, GParamSpec* pspec, gpointer self);
  static void onSizeChanged(GObject* window, GParamSpec* pspec, gpointer self);
  void saveFrame();

  GtkWindow* window;
  WindowEvents& events;
  Defaults& defaults;
  std::string frameName;
  guint saveTimer = 0;
  std::unique_ptr<FindBar> findBar;
};

// A popup: a plain window (no menu bar of its own) belonging to the application.
class GtkPopupWindow : public Window {
 public:
  GtkPopupWindow(GtkApplication* app, const std::string& title, GtkWebView& content,
                 WindowEvents& events);
  ~GtkPopupWindow() override;
  void present() override { gtk_window_present(window); }
  void hide() override { gtk_widget_set_visible(GTK_WIDGET(window), FALSE); }
  bool isVisible() const override { return gtk_widget_get_visible(GTK_WIDGET(window)); }
  bool isMinimized() const override { return false; }
  void setTitle(const std::string& title) override { gtk_window_set_title(window, title.c_str()); }
  GtkWindow* gtkWindow() const { return window; }

 private:
  static gboolean onCloseRequest(GtkWindow*, gpointer self);
  static void onReadyToShow(WebKitWebView* view, gpointer self);
  GtkWindow* window;
  WindowEvents& events;
};

class GtkShell : public Shell {
 public:
  GtkShell(GtkApplication* app, WebKitNetworkSession* session, Defaults& defaults,
           LauncherEntryDock& dock, KeyShortcuts& keys)
      : app(app), session(session), defaults(defaults), dock(dock), keys(keys) {}
  std::unique_ptr<WebView> createWebView(const WebViewSetup& setup) override;
  std::unique_ptr<Window> createWindow(const WindowSetup& setup, WebView& content,
                                       WindowEvents& events) override;
  bool isActive() const override;
  void setActivationHandler(std::function<void()> handler) override;
  void setWebViewEvents(WebViewEvents& events) override { webViewEvents = &events; }
  void setDownloadEvents(DownloadEvents& events) override;
  Popup createPopup(WebView& opener, const std::string& title, WindowEvents& events) override;
  void quit() override;

 private:
  static void onWindowActiveChanged(GObject* window, GParamSpec* pspec, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
  static gboolean onDecideDestination(WebKitDownload* download, const char* suggested,
                                      gpointer self);
  static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer self);
  static void onDownloadFinished(WebKitDownload* download, gpointer self);
  // Follows the window's activity, and gives it the menu shortcuts.
  void adopt(GtkWindow* window);
  void ensureSharedSetup(const WebViewSetup& setup);
  WebViewEvents* webViewEvents = nullptr;
  DownloadEvents* downloadEvents = nullptr;
  GtkApplication* app;
  WebKitNetworkSession* session;
  Defaults& defaults;
  LauncherEntryDock& dock;
  KeyShortcuts& keys;
  std::function<void()> activationHandler;
  bool wasActive = false;
  // Shared by the main view and its popups, so both get the bridge and the bootstrap script.
  WebKitSettings* settings = nullptr;
  WebKitUserContentManager* contentManager = nullptr;
};

}  // namespace nurisol::gtk
