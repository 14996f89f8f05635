// The application object: the application and main-window side of the app. It owns the main
// window, the main view and the subsystem components, answers their hosts' questions and wires
// them to the platform. Everything in it runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>

#include "app/account.h"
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
               public AccountHost,
               public WebContentHost,
               public UpdaterHost,
               public BackgroundReleaseHost {
 public:
  // `hidden`: the launch shows no window (started at login); opening the app shows it.
  // `startAccount`: the name (or id) of the account to show first; the first one otherwise.
  AppDel(const Config& config, const Delays& delays, Platform& platform, bool test,
         std::ostream& report, bool hidden = false,
         std::optional<std::string> startAccount = std::nullopt);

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
  // run after its callback: shows the main window (and the popups hidden with it) with the
  // notification's account, then loads the click's address in its page, HOME?call=N&acc=1 for
  // a call and HOME#room for a room; a notification with neither only brings the window back.
  void didReceiveResponse(const UserInfo& info);
  // Menu commands, by id (see menuCommands); `argument` is a page entry's id.
  void runCommand(const std::string& command, const std::optional<std::string>& argument);
  // Launch at login: the check mark follows what the autostart entry says after each try.
  bool loginOn() const;
  void toggleLogin();

  // The shown account's unread count. Every assignment redraws the dock badge and the tray
  // item (they show the sum of every account's), even when the value is unchanged.
  void setUnread(int64_t value) { current().setUnread(value); }

  // Accounts: the main window shows one account's page at a time; the others' pages stay as
  // they are, out of sight, and go after a while like any hidden page.
  void showAccount(size_t index);
  void addAccount(const std::optional<std::string>& name);
  void renameAccount(const std::optional<std::string>& name);
  void removeAccount(const std::optional<std::string>& nameOrId);
  size_t accountCount() const { return accounts.size(); }
  Account& accountAt(size_t index) { return *accounts.at(index); }
  size_t shownIndex() const { return shown; }

  // Hosts of the components.
  bool userIsLooking();
  bool looksAt(const Account& account) override;
  void unreadChanged() override;
  std::string labelFor(const Account& account) override;
  void requestAttention() override { attention.callRang(); }
  QuietState quietState() override;
  WebView* mainView() override;
  std::string shownAccount() override { return current().id(); }
  bool isAccountView(const WebView* view) override;
  std::vector<WebView*> otherAccountViews() override;
  void setUnreadFromPage(const std::string& account, int64_t count) override;
  void showPageMenus(const std::vector<Menu>& menus) override;
  void checkForUpdate() override { updater.checkUpdateForPage(); }
  bool mainWindowShown() override { return win && win->isVisible(); }
  void setMainTitle(const std::string& title) override;
  void quitForHandover() override;
  bool everyWindowHidden() override { return !mainWindowShown(); }
  PageHolds pageHolds() override;
  void dropMainPage() override;

 private:
  void loadAccounts();
  std::unique_ptr<Account> makeAccount(const AccountEntry& entry);
  Account& current() { return *accounts.at(shown); }
  const Account& current() const { return *accounts.at(shown); }
  std::vector<AccountEntry> entries() const;
  std::optional<std::string> freeAccountId() const;
  std::optional<size_t> indexOf(const std::string& id) const;
  void storeAccounts();
  void selectAccount(size_t index);
  void ensurePage(Account& account);
  void restorePage(Account& account, const std::optional<std::string>& address);
  void dropPage(Account& account);
  void pageLeftOutOfSight(Account& account);
  void releaseHiddenPage(const std::string& id, unsigned hiding);
  void forgetAccount(const std::string& id);
  std::string currentTitle() const;
  void showAccountState();

  void createMainWindow(bool show);
  void scheduleDeferredJob();
  void runSelftestReport();
  void reportAccountCookies(size_t index);
  void buildMenuBar();
  void showFirstMenu();
  std::vector<MenuItem> accountItems() const;
  void runMuteCommand(AppCommand command, const std::optional<std::string>& argument);
  void runAccountCommand(AppCommand command, const std::string& id,
                         const std::optional<std::string>& argument);
  void run(AppCommand command, const std::optional<std::string>& argument);
  void reviveMainPage();
  void loadInMainView(const std::string& address);

  const Config& config;
  const Delays delays;
  Platform& platform;
  std::ostream& report;  // standard output; written only by the self-test
  const bool test;
  const bool hidden;
  const std::optional<std::string> startAccount;

  // In the order of the menu and of Ctrl+1…Ctrl+5; never empty once launched.
  std::vector<std::unique_ptr<Account>> accounts;
  // Removed accounts: their poll threads may still be inside a pass, which finds them stopped.
  std::vector<std::unique_ptr<Account>> removed;
  // Ids whose files are still being deleted: a new account must not take one meanwhile.
  std::set<std::string> idsBeingRemoved;
  size_t shown = 0;
  std::unique_ptr<Window> win;
  UnreadCount unread;
  AttentionRequest attention;
  MenuBar baseMenu;  // empty until launch; the page's menus are those marked fromPage

  Mute mute;
  WebContent webContent;
  Downloads downloads;
  Updater updater;
  BackgroundRelease background;
  // While a released page comes back: the address to load once the engine runs again, if not
  // where the page was.
  bool reviving = false;
  std::optional<std::string> loadWhenRevived;
  std::optional<size_t> showWhenRevived;  // an account asked for meanwhile
};

}  // namespace nurisol
