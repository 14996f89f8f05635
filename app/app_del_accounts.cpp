// AppDel's accounts: which there are, which one the main window shows, and adding, renaming
// and removing them.
#include <iostream>
#include <limits>
#include <utility>

#include "app/app_del.h"
#include "base/account_folders.h"
#include "delivery/notify.h"
#include "web/zoom.h"

namespace nurisol {
namespace {

const AlertText kAddQuestion{"계정 추가", "새 계정의 이름을 적어 주세요. 예: 회사, 개인",
                             {"추가", kCancelButton}};
const AlertText kUnusableName{"이 이름은 쓸 수 없어요",
                              "이름은 20자까지, 다른 계정과 겹치지 않게 적어 주세요.", {}};
const AlertText kNoMoreAccounts{"계정을 더 추가할 수 없어요",
                                "계정은 다섯 개까지 둘 수 있어요.", {}};

AlertText renameQuestion(const std::string& label) {
  return {"계정 이름 바꾸기", "‘" + label + "’ 계정의 새 이름을 적어 주세요.",
          {"바꾸기", kCancelButton}};
}

AlertText removeQuestion(const std::string& label) {
  return {"이 계정 빼기",
          "‘" + label +
              "’ 계정을 빼면 이 컴퓨터에 남은 로그인 정보와 알림, 기록이 지워져요. 서비스에 있는 "
              "대화는 그대로예요.",
          {"빼기", kCancelButton}};
}
constexpr int kRemoveButton = 0;

}  // namespace

void AppDel::loadAccounts() {
  auto stored = [this](const std::string& key) { return platform.defaults.get(key); };
  for (const auto& entry : readAccounts(stored))
    accounts.push_back(makeAccount(entry));
  if (!startAccount) return;
  if (auto index = findAccount(entries(), *startAccount)) shown = *index;
  else std::cerr << "--account: there is no account called " << *startAccount << '\n';
}

std::unique_ptr<Account> AppDel::makeAccount(const AccountEntry& entry) {
  DeliveryFacilities facilities{platform.queue,         platform.defaults,
                                platform.sessions.cookies(entry.id), platform.notifications,
                                platform.http,          platform.threads};
  return std::make_unique<Account>(entry, config, delays, facilities, *this);
}

std::vector<AccountEntry> AppDel::entries() const {
  std::vector<AccountEntry> list;
  for (const auto& account : accounts) list.push_back(account->entry);
  return list;
}

std::optional<std::string> AppDel::freeAccountId() const {
  if (accounts.size() >= kMaxAccounts) return std::nullopt;
  for (int n = 1;; ++n) {
    std::string id = std::to_string(n);
    if (!indexOf(id) && !idsBeingRemoved.contains(id)) return id;
  }
}

std::optional<size_t> AppDel::indexOf(const std::string& id) const {
  for (size_t i = 0; i < accounts.size(); ++i)
    if (accounts[i]->id() == id) return i;
  return std::nullopt;
}

// Written only once there is something to say: a profile with its first account alone stays
// as it was.
void AppDel::storeAccounts() {
  for (const auto& [key, value] : accountValues(entries())) platform.defaults.set(key, value);
}

WebView* AppDel::mainView() { return accounts.empty() ? nullptr : current().view.get(); }

bool AppDel::isAccountView(const WebView* view) {
  if (!view) return false;
  for (const auto& account : accounts)
    if (account->view.get() == view) return true;
  return false;
}

std::vector<WebView*> AppDel::otherAccountViews() {
  std::vector<WebView*> views;
  for (size_t i = 0; i < accounts.size(); ++i)
    if (i != shown && accounts[i]->view) views.push_back(accounts[i]->view.get());
  return views;
}

void AppDel::setUnreadFromPage(const std::string& account, int64_t count) {
  if (auto index = indexOf(account)) accounts[*index]->setUnread(count);
}

// The badge and the tray show every account's unread messages; each account's entry its own.
void AppDel::unreadChanged() {
  int64_t total = 0;
  for (const auto& account : accounts)
    total = account->unread() > std::numeric_limits<int64_t>::max() - total
                ? std::numeric_limits<int64_t>::max()
                : total + account->unread();
  unread.set(total);
  if (accounts.size() >= 2) showFirstMenu();
}

std::string AppDel::labelFor(const Account& account) {
  return accounts.size() >= 2 ? accountLabel(account.entry) : "";
}

std::string AppDel::currentTitle() const { return windowTitle(config.NAME, entries(), shown); }

// The title, the menus and the tray follow which accounts there are and which one shows.
void AppDel::showAccountState() {
  if (win) win->setTitle(currentTitle());
  showFirstMenu();
}

// Shows the main window with the account's page, as it was; looking at it is reading it.
void AppDel::showAccount(size_t index) {
  requireMainThread(platform.queue, "showAccount");
  if (index >= accounts.size()) return;
  if (reviving) {
    showWhenRevived = index;
    return;
  }
  selectAccount(index);
  showMain();
  if (win && win->isVisible()) setUnread(0);
}

// Without showing anything: a window that is out of sight (or let go) stays so.
void AppDel::selectAccount(size_t index) {
  if (index == shown) return;
  Account& leaving = current();
  shown = index;
  ++current().hidings;
  if (win) {
    ensurePage(current());
    win->setContent(*current().view);
  }
  if (leaving.view) pageLeftOutOfSight(leaving);
  webContent.accountShown();
  showAccountState();
}

void AppDel::ensurePage(Account& account) {
  if (account.view) return;
  account.view = platform.shell.createWebView(webContent.mainViewSetup(account.id()));
  restorePage(account, std::nullopt);
}

// Where the page was when it went, with its history, unless an address is asked for.
void AppDel::restorePage(Account& account, const std::optional<std::string>& address) {
  if (!account.view) return;
  SavedPage saved = std::exchange(account.saved, {});
  if (!saved.history.empty()) account.view->restoreHistory(saved.history);
  account.view->load(address.value_or(saved.address.empty() ? config.HOME : saved.address),
                     delays.pageLoadLimit);
}

// A page the window no longer shows goes after the same while as a hidden window's.
void AppDel::pageLeftOutOfSight(Account& account) {
  unsigned hiding = ++account.hidings;
  auto delay = releaseDelay(platform.defaults.get(kReleaseAfterKey), delays.scale);
  if (!delay) return;
  // Its id may be a new account's by then, this one removed: only this one's page is asked.
  platform.queue.after(*delay, [this, id = account.id(), hiding, which = &account] {
    auto index = indexOf(id);
    if (index && accounts[*index].get() == which) releaseHiddenPage(id, hiding);
  });
}

// Asked first, as a hidden window's page: a draft keeps it until the next try.
void AppDel::releaseHiddenPage(const std::string& id, unsigned hiding) {
  auto index = indexOf(id);
  if (!index || *index == shown) return;
  Account& account = *accounts[*index];
  if (account.hidings != hiding || !account.view) return;
  if (account.view->capturesMedia()) return pageLeftOutOfSight(account);
  account.view->askToLeave([this, id, hiding, which = &account](bool mayGo) {
    auto index = indexOf(id);
    if (!index || *index == shown || accounts[*index].get() != which) return;
    Account& account = *accounts[*index];
    if (account.hidings != hiding) return;
    if (mayGo) dropPage(account);
    else pageLeftOutOfSight(account);
  });
}

void AppDel::addAccount(const std::optional<std::string>& name) {
  if (!freeAccountId())
    return platform.workspace.alert(kNoMoreAccounts.title, kNoMoreAccounts.message);
  if (name.value_or("").empty())
    return platform.workspace.askText(kAddQuestion, "", [this](std::optional<std::string> typed) {
      if (typed && !typed->empty()) addAccount(typed);
    });
  auto accepted = acceptedAccountName(*name, entries());
  auto id = freeAccountId();
  if (!accepted || !id) return platform.workspace.alert(kUnusableName.title, kUnusableName.message);
  accounts.push_back(makeAccount({*id, *accepted}));
  storeAccounts();
  accounts.back()->delivery.start();
  // A fresh session: the service shows its login page.
  showAccount(accounts.size() - 1);
  showAccountState();
}

void AppDel::renameAccount(const std::optional<std::string>& name) {
  std::string id = current().id();
  if (name.value_or("").empty())
    return platform.workspace.askText(
        renameQuestion(accountLabel(current().entry)), accountLabel(current().entry),
        [this, id](std::optional<std::string> typed) {
          auto index = indexOf(id);
          if (!typed || typed->empty() || !index) return;
          selectAccount(*index);
          renameAccount(typed);
        });
  auto accepted = acceptedAccountName(*name, entries(), id);
  if (!accepted) return platform.workspace.alert(kUnusableName.title, kUnusableName.message);
  current().entry.name = *accepted;
  storeAccounts();
  showAccountState();
}

// Always asked: another program may name the account, but only the user removes it.
void AppDel::removeAccount(const std::optional<std::string>& nameOrId) {
  if (accounts.size() < 2) {
    std::cerr << "account: the only account stays\n";
    return;
  }
  auto index = nameOrId.value_or("").empty() ? std::optional<size_t>(shown)
                                             : findAccount(entries(), *nameOrId);
  if (!index) {
    std::cerr << "account: there is no account called " << nameOrId.value_or("") << '\n';
    return;
  }
  std::string id = accounts[*index]->id();
  platform.workspace.choose(removeQuestion(accountLabel(accounts[*index]->entry)),
                            [this, id](int chosen) {
                              if (chosen == kRemoveButton) forgetAccount(id);
                            });
}

// Its poll stops, its page and popups close, its notifications are withdrawn, and its
// session's files and its stored values are deleted.
void AppDel::forgetAccount(const std::string& id) {
  auto index = indexOf(id);
  if (!index || accounts.size() < 2) return;
  if (*index == shown) selectAccount(*index == 0 ? 1 : 0);
  Account& account = *accounts[*index];
  account.delivery.stop();
  dropPage(account);
  webContent.accountRemoved(id);
  platform.notifications.getDelivered([this, id](std::vector<DeliveredNotification> shown) {
    auto owned = notificationsOf(shown, id);
    if (!owned.empty()) platform.notifications.remove(owned);
  });
  for (const char* key : {kLastKey, kZoomKey, kAccountNameKey})
    platform.defaults.remove(accountKey(id, key));
  size_t showing = shown > *index ? shown - 1 : shown;
  removed.push_back(std::move(accounts[*index]));
  accounts.erase(accounts.begin() + static_cast<std::ptrdiff_t>(*index));
  shown = showing;
  storeAccounts();
  idsBeingRemoved.insert(id);
  platform.sessions.remove(id, [this, id] { idsBeingRemoved.erase(id); });
  unreadChanged();
  showAccountState();
}

}  // namespace nurisol
