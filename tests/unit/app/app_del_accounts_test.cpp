// AppDel's accounts on the fake platform: adding, switching, clicks, counts, removal, hidden
// pages and the account asked for at start.
#include <gtest/gtest.h>

#include <map>

#include "app_harness.h"
#include "delivery/notify.h"

namespace nurisol {
namespace {

// The removal question's buttons: "빼기" first, the one Return answers, then "취소".
constexpr int kRemove = 0;
constexpr int kKeep = 1;

using namespace std::chrono_literals;
using Harness = fakes::AppHarness;
using fakes::FakeWebView;
using Stored = std::map<std::string, std::string>;

const std::string kHome = "https://example.com/talk/";

// Launched, in front, with a second account "회사" added from the menu (and so shown).
struct TwoAccounts : Harness {
  TwoAccounts() {
    del.applicationDidFinishLaunching();
    shell.active = true;
    menus.handler("account-add", "회사");
  }
  FakeWebView* pageOf(size_t account) {
    return static_cast<FakeWebView*>(del.accountAt(account).view.get());
  }
};

// An app started on a profile with stored values, and the account asked for at start.
struct StartedRig : fakes::FakePlatform {
  StartedRig(Stored stored, std::optional<std::string> startAccount, Delays delays = {})
      : stored(preset(std::move(stored))),
        delays(delays),
        del(config, this->delays, platform, false, out, false, std::move(startAccount)) {}
  bool preset(Stored values) {
    defaults.values = std::move(values);
    return true;
  }
  bool stored;  // first: the values are there before the app reads them
  Config config = makeConfig({"2.1", 57}, {"example.com", "https://example.com"});
  Delays delays;
  std::ostringstream out;
  AppDel del;
};

// The labels of the "계정" submenu's account rows, with their counts.
std::vector<std::string> accountRows(const std::vector<MenuItem>& entries) {
  std::vector<std::string> rows;
  for (const auto& entry : entries)
    for (const auto& item : entry.items)
      if (item.command.starts_with("account-") && item.checkable)
        rows.push_back(item.title + (item.checked ? " ✓" : ""));
  return rows;
}

// One poll pass of `delivery` on a thread of its own; how many requests it sent.
size_t requestsOfAPass(Harness& h, Delivery& delivery) {
  size_t before = h.http.requests.size();
  h.queue.offMain([&] {
    int failures = 0;
    return delivery.pollPass(failures);
  });
  return h.http.requests.size() - before;
}

TEST(AccountsTest, AnAddedAccountGetsAPageInItsOwnSessionAndIsShown) {
  TwoAccounts h;
  ASSERT_EQ(h.del.accountCount(), 2u);
  ASSERT_EQ(h.shell.views.size(), 2u);
  FakeWebView& first = *h.shell.views[0];
  FakeWebView& second = *h.shell.views[1];
  EXPECT_EQ(first.setup.account, "1");
  EXPECT_EQ(second.setup.account, "2");
  EXPECT_EQ(h.pageOf(0), &first);  // the first page stays, out of sight
  EXPECT_EQ(h.window().content, &second);
  ASSERT_EQ(second.loads.size(), 1u);
  EXPECT_EQ(second.loads[0].first, kHome);
  EXPECT_EQ(h.window().titles.back(), "누리솔 — 회사");
  EXPECT_EQ(h.del.shownIndex(), 1u);
  EXPECT_EQ(h.defaults.values["accounts"], "1,2");
  EXPECT_EQ(h.defaults.values["account-name.2"], "회사");
  EXPECT_EQ(h.threads.started.size(), 2u);  // a poll of its own
  EXPECT_EQ(accountRows(h.tray.entries.back()), (std::vector<std::string>{"계정 1", "회사 ✓"}));

  // Ctrl+1 and Ctrl+2 switch the window between the two pages, making none anew.
  h.menus.handler("account-1", std::nullopt);
  EXPECT_EQ(h.window().content, &first);
  EXPECT_EQ(h.window().titles.back(), "누리솔 — 계정 1");
  h.menus.handler("account-2", std::nullopt);
  EXPECT_EQ(h.window().content, &second);
  EXPECT_EQ(h.window().titles.back(), "누리솔 — 회사");
  h.menus.handler("account-3", std::nullopt);  // no third account
  EXPECT_EQ(h.window().content, &second);
  EXPECT_EQ(h.shell.views.size(), 2u);
  EXPECT_EQ(first.loads.size(), 1u);  // each page as it was: not loaded again
  EXPECT_EQ(second.loads.size(), 1u);
}

TEST(AccountsTest, AddingWithoutANameAsksAndAnUnusableNameIsRefused) {
  TwoAccounts h;
  h.menus.handler("account-add", "");
  ASSERT_EQ(h.workspace.questions.size(), 1u);
  EXPECT_EQ(h.workspace.questions[0].first.title, "계정 추가");
  h.workspace.pendingAnswer(std::nullopt);  // cancelled
  EXPECT_EQ(h.del.accountCount(), 2u);

  for (const char* unusable :
       {"회사", " 회사 ", "계정 1", "이 이름은 스무 자를 넘는 아주 긴 이름이에요", "a\nb"}) {
    h.menus.handler("account-add", unusable);
    EXPECT_EQ(h.del.accountCount(), 2u) << unusable;
    ASSERT_FALSE(h.workspace.alerts.empty()) << unusable;
    EXPECT_EQ(h.workspace.alerts.back().first, "이 이름은 쓸 수 없어요") << unusable;
    h.workspace.alerts.clear();
  }

  h.menus.handler("account-add", std::nullopt);
  h.workspace.pendingAnswer("  개인 ");
  ASSERT_EQ(h.del.accountCount(), 3u);
  EXPECT_EQ(h.del.accountAt(2).entry, (AccountEntry{"3", "개인"}));
  EXPECT_EQ(h.window().titles.back(), "누리솔 — 개인");
  EXPECT_EQ(h.defaults.values["accounts"], "1,2,3");
}

TEST(AccountsTest, ASixthAccountIsRefusedWithAnAlert) {
  TwoAccounts h;
  for (const char* name : {"c", "d", "e"}) h.menus.handler("account-add", name);
  ASSERT_EQ(h.del.accountCount(), 5u);
  EXPECT_TRUE(h.workspace.alerts.empty());
  size_t views = h.shell.views.size();
  size_t polls = h.threads.started.size();

  h.menus.handler("account-add", "f");
  h.menus.handler("account-add", std::nullopt);  // not even asked for a name
  EXPECT_EQ(h.del.accountCount(), 5u);
  ASSERT_EQ(h.workspace.alerts.size(), 2u);
  EXPECT_EQ(h.workspace.alerts[0].first, "계정을 더 추가할 수 없어요");
  EXPECT_EQ(h.workspace.alerts[1].first, "계정을 더 추가할 수 없어요");
  EXPECT_TRUE(h.workspace.questions.empty());
  EXPECT_EQ(h.shell.views.size(), views);
  EXPECT_EQ(h.threads.started.size(), polls);
  EXPECT_EQ(h.defaults.values["accounts"], "1,2,3,4,5");
}

TEST(AccountsTest, RenamingNamesTheShownAccountUnlessTheNameIsTaken) {
  TwoAccounts h;
  h.menus.handler("account-1", std::nullopt);
  h.menus.handler("account-rename", "집");
  EXPECT_EQ(h.window().titles.back(), "누리솔 — 집");
  EXPECT_EQ(h.defaults.values["account-name"], "집");
  h.menus.handler("account-rename", "회사");
  EXPECT_EQ(h.workspace.alerts.back().first, "이 이름은 쓸 수 없어요");
  EXPECT_EQ(h.del.accountAt(0).entry.name, "집");
  h.menus.handler("account-rename", "집");  // its own name again
  EXPECT_EQ(h.workspace.alerts.size(), 1u);
}

// The click's account comes to the window and its page opens the room; the other account's
// page is left as it was.
TEST(AccountsTest, ANotificationClickShowsItsAccountAndOpensTheRoomThere) {
  using S = std::string;
  struct Case {
    const char* what;
    size_t shownBefore;
    UserInfo info;
    size_t shownAfter;
  };
  const Case cases[] = {
      {"the second's, the first shown", 0, {{"account", S("2")}, {"room", S("family")}}, 1},
      {"the first's, the second shown", 1, {{"room", S("family")}, {"mid", int64_t{5}}}, 0},
      {"the shown one's", 1, {{"account", S("2")}, {"room", S("family")}}, 1},
  };
  for (const auto& c : cases) {
    TwoAccounts h;
    h.menus.handler(c.shownBefore == 0 ? "account-1" : "account-2", std::nullopt);
    h.window().visible = false;
    FakeWebView* target = h.pageOf(c.shownAfter);
    FakeWebView* other = h.pageOf(1 - c.shownAfter);
    size_t otherLoads = other->loads.size();

    h.notifications.responseHandler(c.info);
    h.queue.drain();
    EXPECT_EQ(h.del.shownIndex(), c.shownAfter) << c.what;
    EXPECT_EQ(h.window().content, target) << c.what;
    EXPECT_TRUE(h.window().visible) << c.what;
    EXPECT_EQ(target->loads.back().first, kHome + "#family") << c.what;
    EXPECT_EQ(other->loads.size(), otherLoads) << c.what;
  }
}

// A notification left on screen from an account since removed: its room is that account's, so
// the window comes back without opening it in another account's page.
TEST(AccountsTest, AClickForAnAccountNoLongerThereOnlyShowsTheWindow) {
  TwoAccounts h;
  h.menus.handler("account-remove", std::nullopt);
  h.workspace.pendingChoice(kRemove);
  ASSERT_EQ(h.del.accountCount(), 1u);
  FakeWebView* page = h.pageOf(0);
  size_t loads = page->loads.size();
  h.window().visible = false;

  h.notifications.responseHandler({{"account", std::string("2")}, {"room", std::string("family")}});
  h.queue.drain();
  EXPECT_TRUE(h.window().visible);
  EXPECT_EQ(page->loads.size(), loads);
}

TEST(AccountsTest, EachAccountCountsItsOwnAndTheBadgeShowsTheSum) {
  TwoAccounts h;
  h.window().visible = false;  // nobody looks: nothing is read
  h.del.accountAt(0).addUnread();
  h.del.accountAt(0).addUnread();
  h.del.accountAt(1).addUnread();
  EXPECT_EQ(h.dock.counts.back(), 3);
  EXPECT_EQ(h.tray.counts.back(), 3);
  EXPECT_EQ(accountRows(h.tray.entries.back()),
            (std::vector<std::string>{"계정 1 (2)", "회사 (1) ✓"}));

  // The page of account 2 says its count: only account 2's changes.
  h.shell.webViewEvents->didReceiveScriptMessage("2", R"({"op":"badge","n":7})");
  EXPECT_EQ(h.del.accountAt(0).unread(), 2);
  EXPECT_EQ(h.del.accountAt(1).unread(), 7);
  EXPECT_EQ(h.dock.counts.back(), 9);
  EXPECT_EQ(h.tray.counts.back(), 9);
  h.shell.webViewEvents->didReceiveScriptMessage("1", R"({"op":"badge","n":0})");
  EXPECT_EQ(h.del.accountAt(0).unread(), 0);
  EXPECT_EQ(h.del.accountAt(1).unread(), 7);
  EXPECT_EQ(h.dock.counts.back(), 7);
  size_t redraws = h.dock.counts.size();
  h.shell.webViewEvents->didReceiveScriptMessage("4", R"({"op":"badge","n":50})");  // no such
  EXPECT_EQ(h.dock.counts.size(), redraws);
  EXPECT_EQ(h.del.accountAt(1).unread(), 7);

  // Showing account 1 in a visible window reads account 1's messages only.
  h.del.accountAt(0).addUnread();
  h.window().visible = true;
  h.menus.handler("account-1", std::nullopt);
  EXPECT_EQ(h.del.accountAt(0).unread(), 0);
  EXPECT_EQ(h.del.accountAt(1).unread(), 7);
  EXPECT_EQ(h.dock.counts.back(), 7);
}

TEST(AccountsTest, RemovingAsksAndOnlyTheAnswerRemoveForgetsTheAccount) {
  TwoAccounts h;
  h.defaults.values["last"] = "9";
  h.defaults.values["zoom"] = "1.25";
  h.defaults.values["last.2"] = "40";
  h.defaults.values["zoom.2"] = "1.5";
  h.notifications.delivered = {{"m5@2", "family@2", {{"account", std::string("2")}}},
                               {"c7@2", "", {{"account", std::string("2")}}},
                               {"m5", "family", {}}};
  fakes::FakeCookies& oldSession = h.sessions.store("2");
  Delivery& removedDelivery = h.del.accountAt(1).delivery;
  bool secondPageGone = false;
  h.pageOf(1)->onDestroy = [&] { secondPageGone = true; };

  h.menus.handler("account-remove", std::nullopt);  // the shown one
  ASSERT_EQ(h.workspace.choices.size(), 1u);
  EXPECT_EQ(h.workspace.choices[0].title, "이 계정 빼기");
  EXPECT_NE(h.workspace.choices[0].message.find("‘회사’"), std::string::npos);
  ASSERT_EQ(h.workspace.choices[0].buttons.size(), 2u);
  EXPECT_EQ(h.workspace.choices[0].buttons[kRemove], "빼기");
  h.workspace.pendingChoice(kKeep);  // "취소"
  EXPECT_EQ(h.del.accountCount(), 2u);
  EXPECT_TRUE(h.sessions.removed.empty());
  EXPECT_FALSE(secondPageGone);
  EXPECT_EQ(h.defaults.values.count("last.2"), 1u);
  EXPECT_TRUE(h.notifications.removals.empty());

  h.menus.handler("account-remove", std::nullopt);
  h.workspace.pendingChoice(kRemove);
  ASSERT_EQ(h.del.accountCount(), 1u);
  EXPECT_EQ(h.del.shownIndex(), 0u);
  EXPECT_EQ(h.window().content, h.shell.views[0]);
  EXPECT_EQ(h.window().titles.back(), "누리솔");
  EXPECT_TRUE(secondPageGone);
  EXPECT_EQ(h.notifications.removals, (std::vector<std::vector<std::string>>{{"m5@2", "c7@2"}}));
  ASSERT_EQ(h.notifications.delivered.size(), 1u);
  EXPECT_EQ(h.notifications.delivered[0].identifier, "m5");
  for (const char* key : {"last.2", "zoom.2", "account-name.2"})
    EXPECT_EQ(h.defaults.values.count(key), 0u) << key;
  EXPECT_EQ(h.defaults.values["last"], "9");
  EXPECT_EQ(h.defaults.values["zoom"], "1.25");
  EXPECT_EQ(h.defaults.values["accounts"], "1");
  EXPECT_EQ(h.sessions.removed, std::vector<std::string>{"2"});
  EXPECT_EQ(accountRows(h.tray.entries.back()), std::vector<std::string>{});

  // Its poll is stopped: even with a session cookie back in its store it sends nothing.
  oldSession.cookies = {{"nsess", "t", "example.com"}};
  h.http.script.push_back({200, R"({"max":41,"msgs":[{"id":41}]})", ""});
  EXPECT_EQ(requestsOfAPass(h, removedDelivery), 0u);
  EXPECT_TRUE(h.notifications.posted.empty());
  EXPECT_EQ(h.defaults.values.count("last.2"), 0u);
}

TEST(AccountsTest, AKeptAccountsPollStillGoesOut) {  // the control of the test above
  TwoAccounts h;
  h.sessions.store("2").cookies = {{"nsess", "t", "example.com"}};
  h.menus.handler("account-remove", std::nullopt);
  h.workspace.pendingChoice(kKeep);
  h.http.script.push_back({200, R"({"max":41})", ""});
  EXPECT_EQ(requestsOfAPass(h, h.del.accountAt(1).delivery), 1u);
  EXPECT_EQ(h.defaults.values["last.2"], "41");
}

TEST(AccountsTest, RemovingAnotherAccountKeepsTheShownOneShown) {
  TwoAccounts h;
  h.menus.handler("account-add", "개인");
  FakeWebView* shownPage = h.pageOf(2);
  h.menus.handler("account-remove", "계정 1");
  ASSERT_EQ(h.workspace.choices.size(), 1u);
  h.workspace.pendingChoice(kRemove);
  ASSERT_EQ(h.del.accountCount(), 2u);
  EXPECT_EQ(h.del.accountAt(h.del.shownIndex()).id(), "3");
  EXPECT_EQ(h.window().content, shownPage);
  EXPECT_EQ(h.window().titles.back(), "누리솔 — 개인");
  EXPECT_EQ(h.defaults.values["accounts"], "2,3");
  EXPECT_EQ(h.sessions.removed, std::vector<std::string>{"1"});
}

TEST(AccountsTest, TheOnlyAccountCannotBeRemoved) {
  Harness h;
  h.del.applicationDidFinishLaunching();
  h.menus.handler("account-remove", std::nullopt);
  h.menus.handler("account-remove", "1");
  EXPECT_TRUE(h.workspace.choices.empty());
  EXPECT_EQ(h.del.accountCount(), 1u);

  h.menus.handler("account-add", "회사");  // the control: with two it asks
  h.menus.handler("account-remove", "1");
  EXPECT_EQ(h.workspace.choices.size(), 1u);
}

// The first account's page goes out of sight as the second is shown: after the release delay it
// is asked whether it may go.
TEST(HiddenAccountPageTest, ReleasedWhenItMayGoAndBackWhereItWasWhenShown) {
  TwoAccounts h;
  h.defaults.values["release-after"] = "2";
  h.menus.handler("account-1", std::nullopt);
  FakeWebView* first = h.pageOf(0);
  first->currentUri = kHome + "#family";
  first->savedHistory = "history-of-1";
  size_t timers = h.queue.delayed.size();
  h.menus.handler("account-2", std::nullopt);
  ASSERT_EQ(h.queue.delayed.size(), timers + 1);
  EXPECT_EQ(h.queue.delayed.back().first, 120000ms);
  bool gone = false;
  first->onDestroy = [&] { gone = true; };

  h.queue.delayed.back().second();
  ASSERT_EQ(first->leaveQuestions.size(), 1u);
  EXPECT_FALSE(gone);
  auto mayGo = std::move(first->leaveQuestions[0]);  // the answer outlives its page
  mayGo(true);
  EXPECT_TRUE(gone);
  EXPECT_EQ(h.del.accountAt(0).view, nullptr);
  EXPECT_EQ(h.del.accountAt(0).unread(), 0);
  EXPECT_NE(h.pageOf(1), nullptr);  // the shown page stays

  size_t views = h.shell.views.size();
  h.menus.handler("account-1", std::nullopt);
  ASSERT_EQ(h.shell.views.size(), views + 1);
  FakeWebView& again = *h.shell.views.back();
  EXPECT_EQ(again.setup.account, "1");
  EXPECT_EQ(h.window().content, &again);
  EXPECT_EQ(again.restoredHistory, "history-of-1");
  ASSERT_EQ(again.loads.size(), 1u);
  EXPECT_EQ(again.loads[0].first, kHome + "#family");
}

TEST(HiddenAccountPageTest, KeptWhenItSaysStayAndAskedAgainLater) {
  TwoAccounts h;
  h.defaults.values["release-after"] = "2";
  h.menus.handler("account-1", std::nullopt);
  h.menus.handler("account-2", std::nullopt);
  FakeWebView* first = h.pageOf(0);
  size_t timers = h.queue.delayed.size();
  h.queue.delayed.back().second();
  ASSERT_EQ(first->leaveQuestions.size(), 1u);
  first->leaveQuestions[0](false);  // a draft
  EXPECT_EQ(h.pageOf(0), first);
  EXPECT_FALSE(first->webProcessEnded);
  ASSERT_EQ(h.queue.delayed.size(), timers + 1);  // the next try
  EXPECT_EQ(h.queue.delayed.back().first, 120000ms);
  h.queue.delayed.back().second();
  EXPECT_EQ(first->leaveQuestions.size(), 2u);
}

TEST(HiddenAccountPageTest, APageShownAgainBeforeTheDelayIsNotAsked) {
  TwoAccounts h;
  h.menus.handler("account-1", std::nullopt);
  FakeWebView* second = h.pageOf(1);
  auto release = std::move(h.queue.delayed.back().second);  // account 2's, as it went
  h.menus.handler("account-2", std::nullopt);
  release();
  EXPECT_TRUE(second->leaveQuestions.empty());
  EXPECT_EQ(h.pageOf(1), second);
}

// The engine rests only once no page is left: the window's page waits while another account's
// page is kept out of sight, which its own delay asks first (a draft there is not lost).
TEST(HiddenAccountPageTest, TheWindowsPageGoesOnlyOnceNoOtherPageIsKept) {
  TwoAccounts h;
  auto firstsDelay = std::move(h.queue.delayed.back().second);  // account 1's, out of sight
  FakeWebView* first = h.pageOf(0);
  FakeWebView* second = h.pageOf(1);
  h.window().hide();
  auto windowsDelay = std::move(h.queue.delayed.back().second);
  windowsDelay();
  EXPECT_TRUE(second->leaveQuestions.empty()) << "held by the other account's page";
  firstsDelay();
  ASSERT_EQ(first->leaveQuestions.size(), 1u);
  auto firstMayGo = std::move(first->leaveQuestions[0]);  // the answer outlives its page
  firstMayGo(true);
  EXPECT_EQ(h.pageOf(0), nullptr);
  h.queue.delayed.back().second();  // the window's next try
  ASSERT_EQ(second->leaveQuestions.size(), 1u);
  auto secondMayGo = std::move(second->leaveQuestions[0]);
  secondMayGo(true);
  EXPECT_EQ(h.pageOf(1), nullptr);
  EXPECT_EQ(h.engine.releases, 1);
}

// A removed account's release timer may still be due when a new account gets its id: it is not
// the new page's, whose own delay has not run out.
TEST(HiddenAccountPageTest, ARemovedAccountsTimerDoesNotReleaseTheNextWithItsId) {
  TwoAccounts h;
  h.menus.handler("account-remove", std::nullopt);  // account 2, shown: it goes out of sight
  h.workspace.pendingChoice(kRemove);
  auto staleRelease = std::move(h.queue.delayed.back().second);
  h.menus.handler("account-add", "개인");
  ASSERT_EQ(h.del.accountAt(1).id(), "2");
  FakeWebView* fresh = h.pageOf(1);
  h.menus.handler("account-1", std::nullopt);  // its own delay starts now
  auto ownRelease = std::move(h.queue.delayed.back().second);

  staleRelease();
  EXPECT_TRUE(fresh->leaveQuestions.empty());
  ownRelease();  // the control: its own delay asks
  EXPECT_EQ(fresh->leaveQuestions.size(), 1u);
}

TEST(HiddenAccountPageTest, TheDelayIsTheStoredOneScaledAndZeroKeepsThePage) {
  const std::pair<std::optional<std::string>, std::optional<std::chrono::milliseconds>> cases[] = {
      {"2", 1200ms}, {std::nullopt, 18000ms}, {"0", std::nullopt}};
  for (const auto& [stored, delay] : cases) {
    Stored values = {{"accounts", "1,2"}};
    if (stored) values["release-after"] = *stored;
    Delays delays;
    delays.scale = 0.01;
    StartedRig r(values, std::nullopt, delays);
    r.del.applicationDidFinishLaunching();
    size_t timers = r.queue.delayed.size();
    r.menus.handler("account-2", std::nullopt);
    if (!delay) {
      EXPECT_EQ(r.queue.delayed.size(), timers) << *stored;
      continue;
    }
    ASSERT_EQ(r.queue.delayed.size(), timers + 1) << stored.value_or("(default)");
    EXPECT_EQ(r.queue.delayed.back().first, *delay) << stored.value_or("(default)");
  }
}

TEST(StartAccountTest, TheAccountNamedAtStartIsShownFirst) {
  const Stored profile = {{"accounts", "1,2,3"},
                          {"account-name", "집"},
                          {"account-name.2", "회사"},
                          {"account-name.3", "2"}};
  struct Case {
    std::optional<std::string> start;
    std::string account;
    std::string title;
  };
  const Case cases[] = {
      {std::nullopt, "1", "누리솔 — 집"}, {"회사", "2", "누리솔 — 회사"},
      {"3", "3", "누리솔 — 2"},           {"2", "3", "누리솔 — 2"},  // a name before an id
      {"없는 계정", "1", "누리솔 — 집"},
  };
  for (const auto& c : cases) {
    StartedRig r(profile, c.start);
    r.del.applicationDidFinishLaunching();
    ASSERT_EQ(r.shell.views.size(), 1u) << c.start.value_or("(none)");  // the others wait
    EXPECT_EQ(r.shell.views[0]->setup.account, c.account) << c.start.value_or("(none)");
    EXPECT_EQ(r.shell.windows[0]->setup.title, c.title) << c.start.value_or("(none)");
    EXPECT_EQ(r.del.accountAt(r.del.shownIndex()).id(), c.account);
    EXPECT_EQ(r.threads.started.size(), 3u);  // every account polls
  }
}

}  // namespace
}  // namespace nurisol
