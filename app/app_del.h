// The application object: the application and main-window side of the app. It owns the main
// window, the main view and the subsystem components, answers their hosts' questions and wires
// them to the platform. Everything in it runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "app/attention_request.h"
#include "app/background_release.h"
#include "app/menu_commands.h"
#include "app/mute.h"
#include "app/unread_count.h"
#include "base/config.h"
#include "delivery/delivery.h"
#include "downloads/downloads.h"
#include "platform/platform.h"
#include "update/updater.h"
#include "web/web_content.h"

namespace nurisol {

class AppDel : public ApplicationEvents,
               public WindowEvents,
               public DeliveryHost,
               public WebContentHost,
               public UpdaterHost,
               public BackgroundReleaseHost {
 public:
  // `hidden`: the launch shows no window (started at login); opening the app shows it.
  AppDel(const Config& config, const Delays& delays, Platform& platform, bool test,
         std::ostream& report, bool hidden = false);

  // Launch sequence: builds the window and the web view, loads HOME, starts background work.
  void applicationDidFinishLaunching() override;
  void applicationShouldHandleReopen() override { showMain(); }

  // Window lifecycle: closing the main window only hides it; looking at it clears the unread
  // count.
  bool windowShouldClose(Window& window) override;
  void windowDidBecomeKey(Window& window) override;
  void windowWillClose(Window&) override {}
  void windowDidHide(Window& window) override;
  void applicationDidBecomeActive();
  void showMain();

  // A click on a notification, from the notification center on the main thread. Queued to
  // run after its callback: shows the main window (and the popups hidden with it), then loads
  // the click's address in the main view, HOME?call=N&acc=1 for a call and HOME#room for a
  // room; a notification with neither only brings the window back.
  void didReceiveResponse(const UserInfo& info);
  // Menu commands, by id (see menuCommands); `argument` is a page entry's id.
  void runCommand(const std::string& command, const std::optional<std::string>& argument);
  // Launch at login: the check mark follows what the autostart entry says after each try.
  bool loginOn() const;
  void toggleLogin();

  // Every assignment redraws the dock badge and the tray item, even when the value is
  // unchanged.
  void setUnread(int64_t value) { unread.set(value); }

  // Hosts of the components.
  bool userIsLooking() override;
  void addUnread() override { unread.add(); }
  void lowerUnreadTo(int64_t count) override { unread.lowerTo(count); }
  void requestAttention() override { attention.callRang(); }
  QuietState quietState() override;
  WebView* mainView() override { return web.get(); }
  void setUnreadFromPage(int64_t count) override { setUnread(count); }
  void showPageMenus(const std::vector<Menu>& menus) override;
  void checkForUpdate() override { updater.checkUpdateForPage(); }
  bool mainWindowShown() override { return win && win->isVisible(); }
  void setMainTitle(const std::string& title) override;
  void quitForHandover() override;
  bool everyWindowHidden() override { return !mainWindowShown(); }
  PageHolds pageHolds() override;
  void dropMainPage() override;

 private:
  void createMainWindow(bool show);
  void scheduleDeferredJob();
  void runSelftestReport();
  void buildMenuBar();
  void showMuteState();
  void showTrayMuteState(const std::optional<std::string>& text);
  void runMuteCommand(AppCommand command, const std::optional<std::string>& argument);
  void run(AppCommand command, const std::optional<std::string>& argument);
  void reviveMainPage();
  void loadInMainView(const std::string& address);

  const Config& config;
  const Delays delays;
  Platform& platform;
  std::ostream& report;  // standard output; written only by the self-test
  const bool test;
  const bool hidden;

  std::unique_ptr<WebView> web;
  std::unique_ptr<Window> win;
  UnreadCount unread;
  AttentionRequest attention;
  MenuBar baseMenu;  // empty until launch; the page's menus are those marked fromPage

  Mute mute;
  Delivery delivery;
  WebContent webContent;
  Downloads downloads;
  Updater updater;
  BackgroundRelease background;
  // While a released page comes back: the address to load once the engine runs again, if not
  // where the page was.
  bool reviving = false;
  std::optional<std::string> loadWhenRevived;
};

}  // namespace nurisol
