// The one application object: owns all mutable state and answers every platform callback.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "app/config.h"
#include "delivery/loose_json.h"
#include "platform/cookie_store.h"
#include "platform/defaults.h"
#include "platform/dock.h"
#include "platform/http_client.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/shell.h"
#include "platform/threads.h"

namespace nurisol {

// The platform facilities AppDel talks to; they outlive it.
struct Platform {
  Shell& shell;
  MainQueue& queue;
  Defaults& defaults;
  CookieStore& cookies;
  NotificationCenter& notifications;
  Dock& dock;
  HttpClient& http;
  Threads& threads;
};

// The outcome of one authenticated GET: the HTTP status (0 without a response, 401 without
// a session cookie) and the body when it is a JSON object.
struct GetResult {
  int status = 0;
  std::optional<Json> object;
};

class AppDel : public WindowEvents {
 public:
  AppDel(const Config& config, const Delays& delays, Platform& platform, bool test,
         std::ostream& report);

  // Launch sequence: builds the window and the web view, loads HOME, starts background work.
  void applicationDidFinishLaunching();

  // Window lifecycle: closing the main window only hides it; a second launch shows it again;
  // looking at the main window clears the unread count.
  bool windowShouldClose(Window& window) override;
  void windowDidBecomeKey(Window& window) override;
  void applicationDidBecomeActive();
  void applicationShouldHandleReopen() { showMain(); }
  void showMain();

  // Background delivery. `loop` runs on the poll thread for the life of the process;
  // the operations below it are called from there.
  void loop();
  std::chrono::milliseconds pollPass(int& failures);  // one request; returns the pause after it
  GetResult get(const std::string& address,
                std::chrono::seconds timeout = std::chrono::seconds(45));
  void notifyMsg(const Json& record);
  bool appVisible();
  void ringCall(const Json& record);
  void clearRoom(const std::string& room, int64_t upTo);
  // A click on a notification (any thread).
  void didReceiveResponse(const UserInfo& info);
  // Ends the poll loop after its current pass (the app itself never does).
  void stopPolling() { running = false; }
  int64_t callWatermark() const { return cseen; }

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
  void startPollThread();
  int64_t storedLast() const;

  const Config& config;
  const Delays delays;
  Platform& platform;
  std::ostream& report;  // standard output; written only by the self-test

  std::unique_ptr<Window> win;
  std::unique_ptr<WebView> web;
  const bool test;
  int64_t unread = 0;
  Defaults& ud;
  std::atomic<bool> running{true};
  int64_t cseen = 0;       // poll thread only
  std::set<int64_t> rung;  // poll thread only
};

// The page zoom stored under "zoom": a finite positive number, else 1.0.
double zoomFromStored(const std::optional<std::string>& stored);

}  // namespace nurisol
