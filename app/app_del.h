// The one application object: owns all mutable state and answers every platform callback.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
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
#include "platform/menu_bar.h"
#include "platform/notification_center.h"
#include "platform/shell.h"
#include "platform/threads.h"
#include "platform/workspace.h"
#include "update/manifest.h"
#include "web/menus.h"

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
  MenuBarView& menus;
  Workspace& workspace;
};

// The outcome of one authenticated GET: the HTTP status (0 without a response, 401 without
// a session cookie) and the body when it is a JSON object.
struct GetResult {
  int status = 0;
  std::optional<Json> object;
};

class AppDel : public WindowEvents, public WebViewEvents, public DownloadEvents {
 public:
  AppDel(const Config& config, const Delays& delays, Platform& platform, bool test,
         std::ostream& report);

  // Launch sequence: builds the window and the web view, loads HOME, starts background work.
  void applicationDidFinishLaunching();

  // Window lifecycle: closing the main window only hides it; a second launch shows it again;
  // looking at the main window clears the unread count.
  bool windowShouldClose(Window& window) override;
  void windowDidBecomeKey(Window& window) override;
  void windowWillClose(Window& window) override;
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
  // Menu commands, by name (see mainMenuBar); `argument` is a page entry's id.
  void runCommand(const std::string& command, const std::optional<std::string>& argument);

  // Web content host.
  void didReceiveScriptMessage(const Json& body) override;
  void webMenus(const std::vector<Json>& defs);
  void webMenuRun(const std::optional<std::string>& id);
  Decision decidePolicyForNavigationAction(WebView& view, const NavigationAction& action) override;
  Decision decidePolicyForNavigationResponse(WebView& view, const std::string& url,
                                             bool mainFrameMainResource,
                                             const std::optional<std::string>& contentDisposition,
                                             bool canShowMimeType) override;
  WebView* createWebView(WebView& opener, const std::optional<std::string>& url) override;
  void webViewDidClose(WebView& view) override;
  void webContentProcessDidTerminate(WebView& view) override;
  void reload();
  void inBrowser();
  void zoomIn();
  void zoomOut();
  void zoomReset();
  void setZoom(double factor);

  // Downloads.
  std::filesystem::path downloadDestination(const std::string& suggestedName) override;
  void downloadDidFinish(const std::optional<std::filesystem::path>& file) override;
  void downloadDidFail(const std::string& errorDescription) override;

  // Update check; `quiet` shows nothing unless there is an update.
  void checkUpdate(bool quiet);
  void doUpdate(const Manifest& manifest);

  // Launch at login: the check mark follows what the autostart entry says after each try.
  bool loginOn() const;
  void toggleLogin();

  size_t popupCount() const { return pops.size(); }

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

 private:
  void createMainWebView();
  void createMainWindow();
  void scheduleDeferredJob();
  void runSelftestReport();
  void startPollThread();
  void buildMenuBar();
  void removePopup(size_t index);
  void finishUpdate(const std::string& failure);
  int64_t storedLast() const;

  const Config& config;
  const Delays delays;
  Platform& platform;
  std::ostream& report;  // standard output; written only by the self-test

  std::unique_ptr<Window> win;
  std::unique_ptr<WebView> web;
  const bool test;
  std::vector<Shell::Popup> pops;
  int64_t unread = 0;
  Defaults& ud;
  std::atomic<bool> running{true};
  int64_t cseen = 0;       // poll thread only
  std::set<int64_t> rung;  // poll thread only
  MenuBar baseMenu;        // empty until launch; the page's menus are those marked fromPage
  bool updating = false;
};

// The page zoom stored under "zoom": a finite positive number, else 1.0.
double zoomFromStored(const std::optional<std::string>& stored);

}  // namespace nurisol
