// The application as the desktop sees it: its views, windows and downloads.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/defaults.h"
#include "platform/gtk/key_shortcuts.h"
#include "platform/gtk/web_view_factory.h"
#include "platform/gtk/webkit_account_sessions.h"
#include "platform/gtk/webkit_downloads.h"
#include "platform/gtk/window_activity.h"
#include "platform/main_queue.h"
#include "platform/shell.h"

namespace nurisol::gtk {

// Wires the views, windows and downloads to the application's events; the work is done by the
// classes it holds.
class GtkShell : public Shell {
 public:
  // Every account's session, those made later too, gives its downloads to the shell's.
  GtkShell(GtkApplication* app, MainQueue& queue, WebKitAccountSessions& sessions,
           Defaults& defaults, KeyShortcuts& keys)
      : app(app),
        queue(queue),
        defaults(defaults),
        keys(keys),
        views(sessions),
        activity(app, queue) {
    sessions.whenMade([this](WebKitNetworkSession* session) { downloads.follow(session); });
  }
  std::unique_ptr<WebView> createWebView(const WebViewSetup& setup) override;
  std::unique_ptr<Window> createWindow(const WindowSetup& setup, WebView& content,
                                       WindowEvents& events) override;
  bool isActive() const override { return activity.isActive(); }
  void setActivationHandler(std::function<void()> handler) override;
  void setWebViewEvents(WebViewEvents& events) override;
  void setDownloadEvents(DownloadEvents& events) override;
  Popup createPopup(WebView& opener, const std::string& title, WindowEvents& events) override;
  void unhide() override;
  void quit() override;
  // The engine's network process ended: the web views' events hear of it.
  void networkProcessEnded();

 private:
  // Follows the window's activity, and gives it the menu shortcuts.
  void adopt(GtkWindow* window);

  GtkApplication* app;
  MainQueue& queue;
  Defaults& defaults;
  KeyShortcuts& keys;
  WebViewEvents* webViewEvents = nullptr;
  WebViewFactory views;
  WebKitDownloads downloads;
  WindowActivity activity;
};

}  // namespace nurisol::gtk
