#include <gtest/gtest.h>

#include <fstream>
#include <limits>

#include "app/selftest.h"
#include "app_harness.h"
#include "platform/window_frame.h"
#include "scratch_dir.h"
#include "web/bootstrap.h"

namespace nurisol {
namespace {

using namespace std::chrono_literals;
using Harness = fakes::AppHarness;

TEST(LaunchTest, BuildsTheMainViewAndWindowAndLoadsHome) {
  Harness h;
  EXPECT_TRUE(h.shell.views.empty());
  EXPECT_TRUE(h.shell.windows.empty());

  h.del.applicationDidFinishLaunching();

  ASSERT_EQ(h.shell.views.size(), 1u);
  ASSERT_EQ(h.shell.windows.size(), 1u);
  auto& view = *h.shell.views[0];
  auto& window = *h.shell.windows[0];
  EXPECT_EQ(view.setup.bootstrapScript, bootstrapScript("2.1", 57, "https://example.com"));
  EXPECT_EQ(view.setup.relayScript, relayScript("https://example.com"));
  EXPECT_EQ(view.setup.scriptAllowList, std::vector<std::string>{"https://example.com/*"});
  EXPECT_EQ(window.setup.title, "누리솔");
  EXPECT_EQ(window.setup.width, 460);
  EXPECT_EQ(window.setup.height, 780);
  EXPECT_EQ(window.setup.minWidth, 340);
  EXPECT_EQ(window.setup.minHeight, 420);
  EXPECT_EQ(window.setup.frameName, kFrameKey);
  EXPECT_TRUE(window.visible);
  ASSERT_EQ(view.loads.size(), 1u);
  EXPECT_EQ(view.loads[0].first, "https://example.com/talk/");
  EXPECT_EQ(view.loads[0].second.count(), 60);
  EXPECT_EQ(h.notifications.authorizationRequests, 1);
  EXPECT_EQ(h.threads.started.size(), 1u);  // the poll thread
  EXPECT_NE(h.shell.webViewEvents, nullptr);
  EXPECT_NE(h.shell.downloadEvents, nullptr);
}

TEST(LaunchTest, StoredZoomIsAppliedAsReadAndBadValuesGiveOne) {
  const std::pair<std::optional<std::string>, double> cases[] = {
      {"1.5", 1.5}, {"5.0", 5.0},    {"0.5", 0.5}, {std::nullopt, 1.0}, {"big", 1.0},
      {"", 1.0},    {"1.5abc", 1.0}, {"nan", 1.0}, {"0", 1.0},          {"-2", 1.0},
  };
  for (const auto& [stored, expected] : cases) {
    Harness h;
    if (stored) h.defaults.values["zoom"] = *stored;
    h.del.applicationDidFinishLaunching();
    EXPECT_EQ(h.shell.views[0]->setup.zoom, expected) << stored.value_or("(none)");
  }
}

TEST(LaunchTest, ClosingTheMainWindowOnlyHidesItAndReopenShowsIt) {
  Harness h;
  h.del.applicationDidFinishLaunching();
  auto& window = *h.shell.windows[0];
  EXPECT_FALSE(h.del.windowShouldClose(window));
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(h.shell.windows.size(), 1u);  // the same window, kept alive
  EXPECT_EQ(h.shell.unhides, 0);
  h.del.applicationShouldHandleReopen();
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(h.shell.unhides, 1);  // popups hidden with the app come back with it

  fakes::FakeWindow other{h.queue};
  EXPECT_TRUE(h.del.windowShouldClose(other));
}

TEST(UnreadTest, EveryAssignmentRedrawsTheBadge) {
  Harness h;
  h.del.setUnread(3);
  h.del.setUnread(3);
  h.del.setUnread(150);
  h.del.setUnread(0);
  EXPECT_EQ(h.dock.counts, (std::vector<int64_t>{3, 3, 99, 0}));
  EXPECT_EQ(h.tray.counts, (std::vector<int64_t>{3, 3, 150, 0}));  // the tray, uncapped
}

TEST(SelftestRunTest, ReportsPageAndCookieThenQuits) {
  Harness h(/*test=*/true);
  h.cookies.cookies = {{"nsess", "t0k", ".example.com"}, {"x", "y", "other.org"}};
  h.del.applicationDidFinishLaunching();
  ASSERT_EQ(h.queue.delayed.size(), 1u);
  EXPECT_EQ(h.queue.delayed[0].first.count(), 8000);
  EXPECT_TRUE(h.out.str().empty());  // nothing before the deferred job

  auto& view = *h.shell.views[0];
  view.nextResult = {R"({"rooms":3})", ""};
  h.queue.delayed[0].second();
  EXPECT_EQ(view.scripts, std::vector<std::string>{kReportScript});
  EXPECT_EQ(h.out.str(), "SELFTEST {\"rooms\":3} \n");  // line 2 waits for the main queue
  EXPECT_EQ(h.shell.quits, 0);

  h.queue.drain();
  EXPECT_EQ(h.out.str(), "SELFTEST {\"rooms\":3} \nSELFTEST cookie 있음\n");
  EXPECT_EQ(h.shell.quits, 1);
}

TEST(SelftestRunTest, ScriptErrorAndNoLoginStillGiveBothLines) {
  Harness h(/*test=*/true);
  h.cookies.cookies = {{"x", "y", "ample.com"}};  // not the service's
  h.del.applicationDidFinishLaunching();
  h.shell.views[0]->nextResult = {std::nullopt, "SyntaxError"};
  h.queue.delayed[0].second();
  h.queue.drain();
  EXPECT_EQ(h.out.str(), "SELFTEST nil SyntaxError\nSELFTEST cookie 없음(로그인 전)\n");
  EXPECT_EQ(h.shell.quits, 1);
}

TEST(SelftestRunTest, NormalRunChecksForUpdatesQuietlyInsteadOfReporting) {
  Harness h(/*test=*/false);
  h.del.applicationDidFinishLaunching();
  ASSERT_EQ(h.queue.delayed.size(), 1u);
  EXPECT_EQ(h.queue.delayed[0].first.count(), 8000);
  h.queue.delayed[0].second();
  h.queue.drain();
  EXPECT_TRUE(h.out.str().empty());
  EXPECT_EQ(h.shell.quits, 0);
  ASSERT_EQ(h.http.requests.size(), 1u);
  EXPECT_TRUE(
      h.http.requests[0].url.starts_with("https://example.com/talk/app/nurisol-linux.json?t="));
  EXPECT_EQ(h.http.requests[0].cookieHeader, "");  // the manifest goes without the session
  EXPECT_EQ(h.http.requests[0].limit.count(), 15);
  EXPECT_TRUE(h.workspace.alerts.empty());  // a quiet check that failed says nothing
}

TEST(LookingTest, OnlyAnActiveShownUnminimisedMainWindowCounts) {
  struct Case {
    bool active, visible, minimized, looking;
  };
  const Case cases[] = {
      {true, true, false, true},   {true, false, false, false},  {true, true, true, false},
      {false, true, false, false}, {false, false, false, false},
  };
  for (const auto& c : cases) {
    Harness h;
    h.del.applicationDidFinishLaunching();
    h.shell.active = c.active;
    h.window().visible = c.visible;
    h.window().minimized = c.minimized;
    EXPECT_EQ(h.del.userIsLooking(), c.looking) << c.active << c.visible << c.minimized;
  }
}

TEST(WindowLifecycleTest, LookingAtTheMainWindowClearsUnread) {
  Harness h;
  h.del.applicationDidFinishLaunching();
  h.window().visible = false;
  h.del.setUnread(5);
  h.shell.activationHandler();  // app active, main window hidden: the badge stays
  fakes::FakeWindow popup{h.queue};
  h.del.windowDidBecomeKey(popup);
  EXPECT_EQ(h.dock.counts.back(), 5);
  h.del.showMain();
  h.del.windowDidBecomeKey(h.window());
  EXPECT_EQ(h.dock.counts.back(), 0);
  h.del.setUnread(2);
  h.shell.activationHandler();  // visible main window: cleared
  EXPECT_EQ(h.dock.counts.back(), 0);
  EXPECT_EQ(h.tray.counts, h.dock.counts);
}

TEST(WindowLifecycleTest, DeliveryAndThePageMoveTheBadgeThroughTheApp) {
  Harness h;
  h.del.applicationDidFinishLaunching();
  h.del.accountAt(0).addUnread();
  h.del.accountAt(0).addUnread();
  EXPECT_EQ(h.dock.counts.back(), 2);
  h.del.accountAt(0).lowerUnreadTo(5);  // only ever lowers
  EXPECT_EQ(h.dock.counts.back(), 2);
  h.del.accountAt(0).lowerUnreadTo(1);
  EXPECT_EQ(h.dock.counts.back(), 1);
  h.shell.webViewEvents->didReceiveScriptMessage("1", R"({"op":"badge","n":2.9})");
  EXPECT_EQ(h.dock.counts.back(), 2);
}

TEST(UnreadTest, AddingToTheLargestCountsSaturates) {
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  const std::pair<int64_t, std::vector<int64_t>> cases[] = {
      {1'000'000, {1'000'000, 1'000'001, 1'000'002}},
      {kMost - 1, {kMost - 1, kMost, kMost}},
      {kMost, {kMost, kMost, kMost}}};
  for (const auto& [start, said] : cases) {
    Harness h;
    h.del.setUnread(start);
    h.del.accountAt(0).addUnread();
    h.del.accountAt(0).addUnread();
    // A wrapped count would be negative and drop the badge and the tray's count.
    EXPECT_EQ(h.dock.counts, (std::vector<int64_t>(3, 99))) << start;
    EXPECT_EQ(h.tray.counts, said) << start;
  }
}

TEST(ResponseTest, ClickLoadsTheRoomOrCallAndShowsTheWindow) {
  Harness h;
  h.del.applicationDidFinishLaunching();
  h.window().visible = false;
  auto& view = h.mainView();
  h.notifications.responseHandler({{"room", std::string("family")}, {"call", int64_t{9}}});
  h.queue.drain();
  EXPECT_EQ(view.loads.back().first, "https://example.com/talk/?call=9&acc=1#family");
  EXPECT_EQ(view.loads.back().second, 60s);
  EXPECT_TRUE(h.window().visible);

  h.window().visible = false;
  size_t loads = view.loads.size();
  h.notifications.responseHandler({});
  h.queue.drain();
  EXPECT_EQ(view.loads.size(), loads);  // nothing to open: only the window comes back
  EXPECT_TRUE(h.window().visible);
}

// A page that lost its connections while hidden starts afresh when the window shows again,
// and a notification's click still opens its room.
TEST(ResponseTest, AShowAfterTheNetworkProcessEndedStartsThePageAfresh) {
  Harness h;
  h.del.applicationDidFinishLaunching();
  auto& view = h.mainView();
  h.window().visible = false;
  h.shell.webViewEvents->networkProcessDidTerminate();
  EXPECT_TRUE(view.restarts.empty());
  h.del.applicationShouldHandleReopen();
  ASSERT_EQ(view.restarts.size(), 1u);
  EXPECT_EQ(view.restarts[0].first, "https://example.com/talk/");

  h.window().visible = false;
  h.shell.webViewEvents->networkProcessDidTerminate();
  size_t loads = view.loads.size();
  h.notifications.responseHandler({{"room", std::string("family")}});
  h.queue.drain();
  EXPECT_EQ(view.restarts.size(), 2u);
  ASSERT_EQ(view.loads.size(), loads + 1);  // after the restart: the room wins
  EXPECT_EQ(view.loads.back().first, "https://example.com/talk/#family");
  EXPECT_TRUE(h.window().visible);
}

TEST(PageMenuFlowTest, PageMenusGoAfterEditAndRunInTheMainPage) {
  Harness h;
  h.del.applicationDidFinishLaunching();
  h.shell.webViewEvents->didReceiveScriptMessage("1", 
      R"({"op":"menu","defs":[{"t":"대화","items":[{"t":"새 대화","id":"it's"}]}]})");
  const MenuBar& shown = h.menus.shown.back();
  ASSERT_EQ(shown.size(), 5u);
  EXPECT_EQ(shown[2].title, "대화");
  h.menus.handler("web-menu-run", "it's");
  EXPECT_EQ(h.mainView().scripts,
            std::vector<std::string>{R"(window.__macMenuRun && __macMenuRun("its"))"});
  h.menus.handler("zoom-in", std::nullopt);
  EXPECT_EQ(h.defaults.values["zoom"], "1.1000000000000001");
  h.shell.webViewEvents->didReceiveScriptMessage("1", R"({"op":"update"})");
  ASSERT_EQ(h.http.requests.size(), 1u);
  EXPECT_TRUE(
      h.http.requests[0].url.starts_with("https://example.com/talk/app/nurisol-linux.json"));
}

TEST(LoginToggleTest, CheckMarkFollowsTheAutostartEntry) {
  testing_support::ScratchDir dir("login-toggle");
  Harness h;
  h.config.autostartFile = (dir.path() / "autostart" / "kr.nurisol.Desktop.desktop").string();
  h.config.executable = "/opt/누리솔.app/nurisol";
  h.del.applicationDidFinishLaunching();
  auto checked = [&] {
    for (const auto& item : h.menus.shown.back()[0].items)
      if (item.command == "toggle-login") return item.checked;
    ADD_FAILURE() << "no launch-at-login entry";
    return false;
  };
  EXPECT_FALSE(checked());
  h.menus.handler("toggle-login", std::nullopt);
  EXPECT_TRUE(checked());
  EXPECT_TRUE(std::filesystem::exists(h.config.autostartFile));
  h.menus.handler("toggle-login", std::nullopt);
  EXPECT_FALSE(checked());
  EXPECT_FALSE(std::filesystem::exists(h.config.autostartFile));
  EXPECT_TRUE(h.workspace.alerts.empty());
}

TEST(LoginToggleTest, FailureShowsTheErrorAndTheHint) {
  testing_support::ScratchDir dir("login-toggle-fail");
  std::ofstream(dir.path() / "file") << "x";  // a file where the folder should be
  Harness h;
  h.config.autostartFile = (dir.path() / "file" / "kr.nurisol.Desktop.desktop").string();
  h.del.applicationDidFinishLaunching();
  h.menus.handler("toggle-login", std::nullopt);
  ASSERT_EQ(h.workspace.alerts.size(), 1u);
  EXPECT_EQ(h.workspace.alerts[0].first, "설정을 못 바꿨어요");
  EXPECT_TRUE(h.workspace.alerts[0].second.ends_with(
      "\n홈 폴더의 .config/autostart 폴더에 쓸 수 있는지 확인한 뒤 다시 해 주세요."));
}

TEST(ThreadRuleDeathTest, TheUnreadCountBelongsToTheMainThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Harness h;
  EXPECT_DEATH(std::thread([&] { h.del.setUnread(1); }).join(),
               "setUnread must run on the main thread");
}

}  // namespace
}  // namespace nurisol
