// The application as the desktop sees it: its views, windows and downloads.
#pragma once

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/defaults.h"
#include "platform/gtk/key_shortcuts.h"
#include "platform/main_queue.h"
#include "platform/shell.h"

namespace nurisol::gtk {

class GtkShell : public Shell {
 public:
  GtkShell(GtkApplication* app, MainQueue& queue, WebKitNetworkSession* session, Defaults& defaults,
           KeyShortcuts& keys)
      : app(app), queue(queue), session(session), defaults(defaults), keys(keys) {}
  std::unique_ptr<WebView> createWebView(const WebViewSetup& setup) override;
  std::unique_ptr<Window> createWindow(const WindowSetup& setup, WebView& content,
                                       WindowEvents& events) override;
  bool isActive() const override;
  void setActivationHandler(std::function<void()> handler) override;
  void setWebViewEvents(WebViewEvents& events) override;
  void setDownloadEvents(DownloadEvents& events) override;
  Popup createPopup(WebView& opener, const std::string& title, WindowEvents& events) override;
  void unhide() override;
  void quit() override;
  // The engine's network process ended: the web views' events hear of it.
  void networkProcessEnded();

 private:
  static void onWindowActiveChanged(GObject* window, GParamSpec* pspec, gpointer self);
  static void onScriptMessage(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static void onFrameLink(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static void onPageDownloadLink(WebKitUserContentManager*, JSCValue* value, gpointer self);
  static void onDownloadStarted(WebKitNetworkSession*, WebKitDownload* download, gpointer self);
  static gboolean onDecideDestination(WebKitDownload* download, const char* suggested,
                                      gpointer self);
  static void onCreatedDestination(WebKitDownload* download, const char* destination,
                                   gpointer self);
  static void onDownloadFailed(WebKitDownload* download, GError* error, gpointer self);
  static void onDownloadFinished(WebKitDownload* download, gpointer self);
  // Follows the window's activity, and gives it the menu shortcuts.
  void adopt(GtkWindow* window);
  void ensureSharedSetup(const WebViewSetup& setup);
  WebViewEvents* webViewEvents = nullptr;
  DownloadEvents* downloadEvents = nullptr;
  GtkApplication* app;
  MainQueue& queue;
  WebKitNetworkSession* session;
  Defaults& defaults;
  KeyShortcuts& keys;
  std::function<void()> activationHandler;
  bool wasActive = false;
  // Shared by the main view and its popups, so both get the bridge and the bootstrap script.
  WebKitSettings* settings = nullptr;
  WebKitUserContentManager* contentManager = nullptr;
};

}  // namespace nurisol::gtk
