/*
 * Launches the app delegate on fakes and checks what they recorded. No real time passes: a delayed
 * job sits in queue.delayed until a test calls it, and posted work waits for drain, so a test can
 * look at the state between two steps.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/scripts.h"
#include "app/window_frame.h"
#include "fakes.h"

namespace nurisol {
namespace {

using fakes::Harness;

TEST(LaunchTest, BuildsTheMainViewAndWindowAndLoadsHome) {
  Harness h;
  // Constructing the delegate builds nothing; the view and window appear only with the launch
  // call.
  EXPECT_EQ(h.del.mainWindow(), nullptr);
  EXPECT_EQ(h.del.mainWebView(), nullptr);
  EXPECT_EQ(h.del.unreadCount(), 0);

  h.del.applicationDidFinishLaunching();

  ASSERT_EQ(h.shell.views.size(), 1u);
  ASSERT_EQ(h.shell.windows.size(), 1u);
  auto& view = *h.shell.views[0];
  auto& window = *h.shell.windows[0];
  EXPECT_EQ(view.setup.bootstrapScript, bootstrapScript("2.1", 57));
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
}

// The stored text must be a positive number as a whole: "1.5abc" is not cut to 1.5, and "nan", "0"
// and "-2" fall back to 1.0. Each case needs a new Harness because the zoom is applied at launch.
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
  // Returning false refuses the close; the delegate has already hidden the window within the same
  // call.
  EXPECT_FALSE(h.del.windowShouldClose(window));
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(h.del.mainWindow(), &window);  // the same window, kept alive
  h.del.applicationShouldHandleReopen();
  EXPECT_TRUE(window.visible);

  fakes::FakeWindow other;
  EXPECT_TRUE(h.del.windowShouldClose(other));
}

TEST(UnreadTest, EveryAssignmentRedrawsTheBadge) {
  Harness h;
  h.del.setUnread(3);
  h.del.setUnread(3);
  h.del.setUnread(150);
  h.del.setUnread(0);
  // The second 3 gives a second label, so equal values are not skipped; 150 is shown as 99, and 0
  // removes the label.
  EXPECT_EQ(h.dock.labels, (std::vector<std::optional<std::string>>{"3", "3", "99", std::nullopt}));
}

TEST(SelftestRunTest, ReportsPageAndCookieThenQuits) {
  Harness h(/*test=*/true);
  h.cookies.cookies = {{"nsess", "t0k", ".example.com"}, {"x", "y", "other.org"}};
  h.del.applicationDidFinishLaunching();
  ASSERT_EQ(h.queue.delayed.size(), 1u);
  EXPECT_EQ(h.queue.delayed[0].first.count(), 8000);
  EXPECT_TRUE(h.out.str().empty());  // nothing before the deferred job

  auto& view = *h.shell.views[0];
  // Set before the job runs, because the fake view answers from nextResult inside the evaluate
  // call.
  view.nextResult = {R"({"rooms":3})", ""};
  h.queue.delayed[0].second();
  EXPECT_EQ(view.scripts, std::vector<std::string>{kReportScript});
  EXPECT_EQ(h.out.str(), "SELFTEST {\"rooms\":3} \n");  // line 2 waits for the main queue
  EXPECT_EQ(h.shell.quits, 0);

  // The cookie answer arrives through the queue, and quitting waits for it; quitting earlier would
  // lose the second line.
  h.queue.drain();
  EXPECT_EQ(h.out.str(), "SELFTEST {\"rooms\":3} \nSELFTEST cookie 있음\n");
  EXPECT_EQ(h.shell.quits, 1);
}

TEST(SelftestRunTest, ScriptErrorAndNoLoginStillGiveBothLines) {
  Harness h(/*test=*/true);
  // This domain is the tail of "example.com", so a plain text-ending comparison without a dot
  // boundary could wrongly accept it.
  h.cookies.cookies = {{"x", "y", "ample.com"}};  // not the service's
  h.del.applicationDidFinishLaunching();
  // The report prints the value, or nil, then a space and the error text. With an empty error, as
  // in the test above, the line therefore ends in a space.
  h.shell.views[0]->nextResult = {std::nullopt, "SyntaxError"};
  h.queue.delayed[0].second();
  h.queue.drain();
  EXPECT_EQ(h.out.str(), "SELFTEST nil SyntaxError\nSELFTEST cookie 없음(로그인 전)\n");
  EXPECT_EQ(h.shell.quits, 1);
}

TEST(SelftestRunTest, NormalRunChecksForUpdatesQuietlyInsteadOfReporting) {
  Harness h(/*test=*/false);
  h.del.applicationDidFinishLaunching();
  // Both modes schedule one job with the same delay, so only running it shows which one was
  // chosen.
  ASSERT_EQ(h.queue.delayed.size(), 1u);
  EXPECT_EQ(h.queue.delayed[0].first.count(), 8000);
  h.queue.delayed[0].second();
  h.queue.drain();
  EXPECT_TRUE(h.out.str().empty());
  EXPECT_EQ(h.shell.quits, 0);
  ASSERT_EQ(h.http.requests.size(), 1u);
  // Only the start of the address is compared, leaving the value after t= open.
  EXPECT_TRUE(
      h.http.requests[0].url.starts_with("https://example.com/talk/app/nurisol-linux.json?t="));
  EXPECT_EQ(h.http.requests[0].cookieHeader, "");  // the manifest goes without the session
  EXPECT_EQ(h.http.requests[0].limit.count(), 15);
  EXPECT_TRUE(h.workspace.alerts.empty());  // a quiet check that failed says nothing
}

}  // namespace
}  // namespace nurisol
