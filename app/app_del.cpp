#include "app/app_del.h"

#include <iostream>
#include <utility>

#include "app/main_menu.h"
#include "app/selftest.h"
#include "delivery/notify.h"
#include "desktop/login_item.h"
#include "platform/menu_rules.h"
#include "platform/window_frame.h"
#include "web/menus.h"

namespace nurisol {

AppDel::AppDel(const Config& config, const Delays& delays, Platform& platform, bool test,
               std::ostream& report, bool hidden, std::optional<std::string> startAccount)
    : config(config),
      delays(delays),
      platform(platform),
      report(report),
      test(test),
      hidden(hidden),
      startAccount(std::move(startAccount)),
      unread(platform.queue, platform.dock, platform.tray),
      attention(platform.queue, platform.dock, platform.tray),
      mute(delays, platform.queue, platform.defaults),
      webContent(config, delays,
                 {platform.queue, platform.shell, platform.defaults, platform.workspace}, *this),
      downloads(platform.workspace),
      updater(config, {platform.queue, platform.http, platform.threads, platform.workspace},
              *this),
      background(delays,
                 {platform.queue, platform.defaults, platform.notifications, platform.engine,
                  platform.memory},
                 *this) {
  loadAccounts();
  // The commands are there from the start, for other programs too (quit quits at once); the
  // application's own run once it has launched.
  platform.menus.setCommands(commandActions(), [this](const std::string& command,
                                                      const std::optional<std::string>& argument) {
    runCommand(command, argument);
  });
}

// The launch sequence: runs once, on the main thread, when the application has started.
void AppDel::applicationDidFinishLaunching() {
  requireMainThread(platform.queue, "applicationDidFinishLaunching");
  platform.shell.setActivationHandler([this] { applicationDidBecomeActive(); });
  platform.shell.setWebViewEvents(webContent);
  platform.shell.setDownloadEvents(downloads);
  mute.start();
  mute.setChangeHandler([this] { showFirstMenu(); });
  buildMenuBar();
  // The page starts loading before the window is built and shown: the engine then starts its
  // web process and the request while GTK realizes the window (about 50 ms sooner at launch).
  ensurePage(current());
  createMainWindow(!hidden);
  platform.notifications.setResponseHandler(
      [this](const UserInfo& info) { didReceiveResponse(info); });
  platform.notifications.requestAuthorization();
  for (auto& account : accounts) account->delivery.start();
  background.start();
  if (hidden) background.windowsHidden();
  scheduleDeferredJob();
}

void AppDel::createMainWindow(bool show) {
  WindowSetup setup;
  setup.title = currentTitle();
  setup.frameName = kFrameKey;
  win = platform.shell.createWindow(setup, *current().view, *this);
  if (show) win->present();
}

void AppDel::scheduleDeferredJob() {
  if (test)
    platform.queue.after(delays.deferredJob, [this] { runSelftestReport(); });
  else
    platform.queue.after(delays.deferredJob, [this] { updater.checkUpdate(true); });
}

// Each line is flushed before the next step, so a reader sees line 1 even if line 2 never comes.
void AppDel::runSelftestReport() {
  current().view->evaluate(kReportScript, [this](const ScriptResult& result) {
    report << selftestLine1(result) << '\n' << std::flush;
    current().delivery.cookieHeader([this](const std::string& header) {
      report << selftestLine2(header) << '\n' << std::flush;
      reportAccountCookies(0);
    });
  });
}

// With several accounts, each one's session in turn; then the report is done.
void AppDel::reportAccountCookies(size_t index) {
  if (accounts.size() < 2 || index >= accounts.size()) return platform.shell.quit();
  accounts[index]->delivery.cookieHeader([this, index](const std::string& header) {
    if (index < accounts.size())
      report << selftestAccountLine(accountLabel(accounts[index]->entry), header) << '\n'
             << std::flush;
    reportAccountCookies(index + 1);
  });
}

bool AppDel::userIsLooking() {
  requireMainThread(platform.queue, "userIsLooking");
  return platform.shell.isActive() && win && win->isVisible() && !win->isMinimized();
}

bool AppDel::looksAt(const Account& account) {
  return !accounts.empty() && &account == &current() && userIsLooking();
}

bool AppDel::windowShouldClose(Window& window) {
  if (win && &window == win.get()) {
    win->hide();
    return false;
  }
  return true;
}

// However the main window went, the page may be let go after a while.
void AppDel::windowDidHide(Window& window) {
  if (win && &window == win.get()) background.windowsHidden();
}

void AppDel::windowDidBecomeKey(Window& window) {
  if (win && &window == win.get()) setUnread(0);
}

// Activation answers a call's request for attention, whatever window the user came back to.
// Only the shown account's messages count as seen.
void AppDel::applicationDidBecomeActive() {
  attention.appActivated();
  if (win && win->isVisible()) setUnread(0);
}

void AppDel::showMain() {
  requireMainThread(platform.queue, "showMain");
  background.windowShown();
  if (background.released()) return reviveMainPage();
  // After "hide" the popups come back with the main window, as they were.
  platform.shell.unhide();
  webContent.mainWindowWillShow();
  if (win) win->present();
}

// The window shows at once, as at launch, and the page loads in it once the engine runs again
// with the cookies it had: where it was, with its history, or where a click asked.
void AppDel::reviveMainPage() {
  reviving = true;
  current().view = platform.shell.createWebView(webContent.mainViewSetup(current().id()));
  createMainWindow(true);
  background.revive([this](const SavedPage&) {
    reviving = false;
    restorePage(current(), std::exchange(loadWhenRevived, std::nullopt));
    if (auto index = std::exchange(showWhenRevived, std::nullopt)) showAccount(*index);
  });
}

void AppDel::loadInMainView(const std::string& address) {
  if (reviving) loadWhenRevived = address;
  else if (WebView* web = mainView()) web->load(address, delays.pageLoadLimit);
}

PageHolds AppDel::pageHolds() {
  PageHolds holds;
  for (const auto& account : accounts)
    holds.mediaInUse = holds.mediaInUse || (account->view && account->view->capturesMedia());
  holds.downloadRunning = downloads.anyRunning();
  holds.popupOpen = webContent.hasPopups();
  holds.otherPageKept = !otherAccountViews().empty();
  return holds;
}

// Every account's page goes, each keeping where it was; the window's place and size are kept as
// it closes.
void AppDel::dropMainPage() {
  for (auto& account : accounts) dropPage(*account);
  win.reset();
}

void AppDel::dropPage(Account& account) {
  if (!account.view) return;
  account.saved = {account.view->uri(), account.view->history()};
  webContent.mainViewGone(*account.view);
  account.view->endWebProcess();
  account.view.reset();
}

// The window shows first, with the notification's account: a page that must start afresh then
// does, and the click's address replaces HOME in it. One of an account removed since only brings
// the window back: its room is no other account's.
void AppDel::didReceiveResponse(const UserInfo& info) {
  platform.queue.post([this, info] {
    auto index = indexOf(accountOf(info));
    if (!index) return showMain();
    showAccount(*index);
    if (auto address = clickAddress(config.HOME, info)) loadInMainView(*address);
  });
}

// The updater's progress, then the window's own title again.
void AppDel::setMainTitle(const std::string& title) {
  if (win) win->setTitle(title == config.NAME ? currentTitle() : title);
}

void AppDel::quitForHandover() { platform.shell.quit(); }

// The menu bar: built at launch, its first menu again as notifications go off or on and as the
// accounts and their counts change.
void AppDel::buildMenuBar() {
  baseMenu = mainMenuBar(config.NAME, config.VER, loginOn(), mute.mutedText(), accountItems());
  showFirstMenu();
}

// The menu, the tray's menu and its tooltip say whether notifications are off, and until when,
// and which accounts there are with their counts.
void AppDel::showFirstMenu() {
  auto text = mute.mutedText();
  auto accountsMenu = accountItems();
  platform.tray.setMuted(text);
  // The tray lists the accounts and their counts once there are two; until then it stays as
  // it was.
  auto trayEntries = muteEntries(text);
  if (accounts.size() >= 2)
    trayEntries.insert(trayEntries.end(), accountsMenu.begin(), accountsMenu.end());
  platform.tray.setMenuEntries(std::move(trayEntries));
  if (baseMenu.empty()) return;
  baseMenu.front() =
      mainMenuBar(config.NAME, config.VER, loginOn(), text, accountsMenu).front();
  platform.menus.show(baseMenu);
}

std::vector<MenuItem> AppDel::accountItems() const {
  std::vector<AccountLine> lines;
  for (const auto& account : accounts)
    lines.push_back({accountLabel(account->entry), account->unread()});
  return accountEntries(lines, shown);
}

QuietState AppDel::quietState() {
  return {.desktop = platform.desktopQuiet.quiet(), .muted = mute.muted()};
}

void AppDel::runMuteCommand(AppCommand command, const std::optional<std::string>& argument) {
  switch (command) {
    case AppCommand::MuteForAnHour:
      return mute.set(MuteChoice::Hour);
    case AppCommand::MuteForEightHours:
      return mute.set(MuteChoice::EightHours);
    case AppCommand::MuteUntilMorning:
      return mute.set(MuteChoice::UntilMorning);
    case AppCommand::MuteUntilTurnedOn:
      return mute.set(MuteChoice::UntilTurnedOn);
    case AppCommand::Unmute:
      return mute.turnOn();
    default:
      // Other programs' minutes: the platform lets only an int32 through.
      if (auto minutes = integerArgument(argument.value_or(""))) mute.setMinutes(*minutes);
  }
}

void AppDel::showPageMenus(const std::vector<Menu>& menus) {
  if (baseMenu.empty()) return;
  placePageMenus(baseMenu, menus);
  platform.menus.show(baseMenu);
}

// Commands the platform runs itself never reach here; before launch nothing does.
void AppDel::runCommand(const std::string& command, const std::optional<std::string>& argument) {
  requireMainThread(platform.queue, "runCommand");
  if (baseMenu.empty()) return;
  const MenuCommand* row = findMenuCommand(command);
  auto* own = row ? std::get_if<AppCommand>(&row->run) : nullptr;
  if (!own) return;
  if (*own == AppCommand::ShowAccountAt) return showAccount(accountPosition(row->id));
  run(*own, argument);
}

void AppDel::runAccountCommand(AppCommand command, const std::string&,
                               const std::optional<std::string>& argument) {
  switch (command) {
    case AppCommand::ShowAccount:
      if (auto index = findAccount(entries(), argument.value_or(""))) return showAccount(*index);
      std::cerr << "account: there is no account called " << argument.value_or("") << '\n';
      return;
    case AppCommand::AddAccount:
      return addAccount(argument);
    case AppCommand::RenameAccount:
      return renameAccount(argument);
    default:
      return removeAccount(argument);
  }
}

void AppDel::run(AppCommand command, const std::optional<std::string>& argument) {
  switch (command) {
    case AppCommand::CheckUpdate:
      return updater.checkUpdate(false);
    case AppCommand::ToggleLogin:
      return toggleLogin();
    case AppCommand::Reload:
      return webContent.reload();
    case AppCommand::InBrowser:
      return webContent.inBrowser();
    case AppCommand::ZoomIn:
      return webContent.zoomIn();
    case AppCommand::ZoomOut:
      return webContent.zoomOut();
    case AppCommand::ZoomReset:
      return webContent.zoomReset();
    case AppCommand::ShowMain:
      return showMain();
    case AppCommand::RunPageEntry:
      return webContent.webMenuRun(argument);
    case AppCommand::MuteForAnHour:
    case AppCommand::MuteForEightHours:
    case AppCommand::MuteUntilMorning:
    case AppCommand::MuteUntilTurnedOn:
    case AppCommand::Unmute:
    case AppCommand::MuteMinutes:
      return runMuteCommand(command, argument);
    case AppCommand::ShowAccountAt:
      return;  // runCommand knows which one from the row
    case AppCommand::ShowAccount:
    case AppCommand::AddAccount:
    case AppCommand::RenameAccount:
    case AppCommand::RemoveAccount:
      return runAccountCommand(command, current().id(), argument);
  }
}

bool AppDel::loginOn() const { return nurisol::loginOn(config.autostartFile); }

// The check mark shows what the autostart entry says after the attempt, not what was asked.
void AppDel::toggleLogin() {
  auto error = loginOn() ? unregisterLogin(config.autostartFile)
                         : registerLogin(config.autostartFile, config.NAME,
                                         loginLaunch(config.channel, config.executable));
  if (error) {
    AlertText alert = loginFailureAlert(*error);
    platform.workspace.alert(alert.title, alert.message);
  }
  for (auto& menu : baseMenu)
    for (auto& item : menu.items)
      if (item.command == menuCommandFor(AppCommand::ToggleLogin).id) item.checked = loginOn();
  platform.menus.show(baseMenu);
}

}  // namespace nurisol
