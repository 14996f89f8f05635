// The one application object: owns all mutable state and answers every platform callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/config.h"
#include "platform/cookie_store.h"
#include "platform/defaults.h"
#include "platform/dock.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/shell.h"

namespace nurisol {

// The platform facilities AppDel talks to; they outlive it.
struct Platform {
  Shell& shell;
  MainQueue& queue;
  Defaults& defaults;
  CookieStore& cookies;
  NotificationCenter& notifications;
  Dock& dock;
};

class AppDel : public WindowEvents {
 public:
  AppDel(const Config& config, const Delays& delays, Platform& platform, bool test,
         std::ostream& report);

  // Launch sequence: builds the window and the web view, loads HOME, starts background work.
  void applicationDidFinishLaunching();

  // Window lifecycle: closing the main window only hides it; a second launch shows it again.
  bool windowShouldClose(Window& window) override;
  void applicationShouldHandleReopen() { showMain(); }
  void showMain();

  // The Cookie header for the service from the page's cookie store. Returns at once; the
  // completion runs later on the main thread. Callable from any thread.
  void cookieHeader(std::function<void(std::string)> completion);

  // Every assignment redraws the dock badge, even when the value is unchanged.
  void setUnread(int64_t value);
  int64_t unreadCount() const { return unread; }

  Window* mainWindow() const { return win.get(); }
  WebView* mainWebView() const { return web.get(); }
  bool selftest() const { return test; }

 private:
  void createMainWebView();
  void createMainWindow();
  void scheduleDeferredJob();
  void runSelftestReport();

  const Config& config;
  const Delays delays;
  Platform& platform;
  std::ostream& report;  // standard output; written only by the self-test

  std::unique_ptr<Window> win;
  std::unique_ptr<WebView> web;
  const bool test;
  int64_t unread = 0;
  Defaults& ud;
};

// The page zoom stored under "zoom": a finite positive number, else 1.0.
double zoomFromStored(const std::optional<std::string>& stored);

}  // namespace nurisol
