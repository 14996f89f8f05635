// The web content host: everything the page needs from its host. Navigation policy, popup
// windows, the page bridge and page menus, media permission, and the view commands.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/config.h"
#include "base/loose_json.h"
#include "platform/defaults.h"
#include "platform/main_queue.h"
#include "platform/menu_bar.h"
#include "platform/shell.h"
#include "platform/workspace.h"
#include "web/crash_history.h"
#include "web/gesture_budget.h"
#include "web/recent_links.h"
#include "web/throttle.h"

namespace nurisol {

// What the web content host needs from the application. Each is called on the main thread.
class WebContentHost {
 public:
  virtual ~WebContentHost() = default;
  // The main window's web view: the shown account's page; null before launch.
  virtual WebView* mainView() = 0;
  // The account whose page the main window shows.
  virtual std::string shownAccount() = 0;
  // The main view of any account, shown or not: the pages that must stay on the service.
  virtual bool isAccountView(const WebView* view) = 0;
  // The accounts' pages the main window does not show now.
  virtual std::vector<WebView*> otherAccountViews() = 0;
  // The page of `account` reports its unread count.
  virtual void setUnreadFromPage(const std::string& account, int64_t count) = 0;
  // The shown page's own menus, replacing the ones shown before.
  virtual void showPageMenus(const std::vector<Menu>& menus) = 0;
  // The page asks for an update check that answers in any case.
  virtual void checkForUpdate() = 0;
  // True while the main window is shown (a minimised window counts as shown).
  virtual bool mainWindowShown() = 0;
};

struct WebFacilities {
  MainQueue& queue;
  Shell& shell;
  Defaults& defaults;
  Workspace& workspace;
};

// Answers every web view's events (main view and popups) and the popup windows' events.
class WebContent : public WebViewEvents, public WindowEvents {
 public:
  static constexpr size_t kLongestPageLink = 8 << 20;

  // `clock` tells the time the page's budgets run on.
  WebContent(const Config& config, const Delays& delays, WebFacilities facilities,
             WebContentHost& host, ClockReader clock = Clock::now);

  // What an account's main view is created with: the bootstrap script and its stored zoom.
  WebViewSetup mainViewSetup(const std::string& account) const;

  // Page bridge and page menus. Each account's page has menus of its own; the bar shows the
  // shown one's.
  void didReceiveScriptMessage(const std::string& account, const std::string& message) override;
  // The main window shows another account's page now: its menus go in the bar.
  void accountShown();
  // The account is gone: its menus too.
  void accountRemoved(const std::string& account);
  void webMenus(const std::string& account, const std::vector<Json>& defs);
  void webMenuRun(const std::optional<std::string>& id);

  // Navigation policy of every view.
  void didActivateLinkInEmbeddedFrame(const std::string& url) override;
  void didClickDownloadLinkInPage(const std::string& url) override;
  Decision decidePolicyForNavigationAction(WebView& view, const NavigationAction& action) override;
  Decision decidePolicyForNavigationResponse(WebView& view, const std::string& url,
                                             bool mainFrameMainResource,
                                             const std::optional<std::string>& contentDisposition,
                                             bool canShowMimeType) override;
  // The main view keeps the service's pages (and the app's own); anything else gives way to
  // HOME. A popup shows the service, and closes when it leaves it.
  void didCommitMainFrameLoad(WebView& view, const std::string& url) override;
  bool didFailMainFrameLoad(WebView& view, const std::string& url) override;
  void webContentProcessDidTerminate(WebView& view) override;
  // The page lost every connection: it starts afresh from HOME in a new web process, at once
  // while the main window is shown, else when it shows next.
  void networkProcessDidTerminate() override;
  void mainWindowWillShow();
  bool hasPopups() const { return !pops.empty(); }
  // An account's main view is about to go (released in the background, or its account
  // removed): what was kept of it goes too, and the popups it opened close.
  void mainViewGone(const WebView& view);
  MediaDecision decideMediaCapture(WebView& view) override;
  // One budget for every download of the session, whatever started it: the service's own page
  // saves its files freely, a user action saves one, and pages alone a few a minute.
  bool downloadMayStart(const std::string& url) override;

  // Popup windows: shown once they load a page of the service, closed when they leave it.
  // Closing one that the user opened, either way, reloads the chat page once; those a page
  // opened alone reload it at most once a minute. Windows, outside launches and downloads that
  // no user gesture started are bounded; a gesture opens one window and one launch.
  WebView* createWebView(WebView& opener, const std::optional<std::string>& url,
                         bool userGesture) override;
  void webViewDidClose(WebView& view) override;
  bool windowShouldClose(Window&) override { return true; }
  void windowDidBecomeKey(Window&) override {}
  void windowWillClose(Window& window) override;
  void windowDidHide(Window&) override {}

  // View commands: always the main view, whatever window is in front. Reloading after the
  // page gave up on a crashing web process, lost its connections, or is away from the service,
  // loads HOME afresh.
  void reload();
  void inBrowser();
  void zoomIn();
  void zoomOut();
  void zoomReset();
  void setZoom(double factor);

 private:
  void removePopup(size_t index);
  void openOutside(const std::string& url, bool userGesture);
  bool mayOpenPopup(bool userGesture);
  void keepMainViewOnTheService(WebView& view, const std::string& url);
  void restartPage();

  const Config& config;
  const Delays delays;
  WebFacilities platform;
  WebContentHost& host;
  // pops: the open popup windows, each its window and web view; removing one releases both.
  std::vector<Shell::Popup> pops;
  std::set<const WebView*> popsWithoutGesture;
  std::set<const WebView*> popsShown;  // their main frame loaded a page of the service
  ClockReader now;
  Throttle popupsWithoutGesture{5};
  Throttle launchesWithoutGesture{3};
  Throttle downloadsWithoutUser{3};
  Throttle reloadsAfterPagesPopups{1};
  Throttle frameLinkReports{60};
  GestureBudget popupsByGesture{10};
  GestureBudget launchesByGesture{10};
  GestureBudget downloadsByGesture{10};
  // Navigations of a frame or page, by address, noted with whether a user gesture started them.
  RecentLinks navigations;
  RecentLinks embeddedFrameLinks;  // links embedded frames said the user follows in them
  // Links with a download attribute the service's pages followed. Their data: addresses hold
  // whole files.
  RecentLinks pageDownloadLinks{kLongestPageLink};
  // Responses answered with "download", noted with whether they were the main view's page.
  RecentLinks responseDownloads;
  std::map<const WebView*, CrashHistory> crashes;
  bool gaveUp = false;                // the main view shows the crash page
  bool lostNetwork = false;           // the main page lost its connections while hidden
  std::map<std::string, std::vector<Menu>> pageMenus;  // by account
  // The ids each account's page menus offer now.
  std::map<std::string, std::set<std::string>> pageMenuIds;
  // The view that opened each popup: closing the popup reloads that page.
  std::map<const WebView*, WebView*> popupOpeners;
  bool toldOfForeignMenuId = false;
};

}  // namespace nurisol
