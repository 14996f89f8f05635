// The main page let go in the background and brought back, through AppDel on the fake platform.
#include "app/background_release.h"

#include <gtest/gtest.h>

#include "app_harness.h"

namespace nurisol {
namespace {

using namespace std::chrono_literals;
using Harness = fakes::AppHarness;

// The delay used when the settings hold no value. Typed in milliseconds because runDelays compares
// it for equality with the queued lengths.
constexpr std::chrono::milliseconds kHalfAnHour = 30min;

// Runs the delays of `length` that are due, as the main loop would once that time has passed.
int runDelays(Harness& h, std::chrono::milliseconds length) {
  // Due work is moved out before it runs, since it may queue a new delay and so change the vector
  // being walked. A delay queued that way stays for the next call, even if it has the same length.
  std::vector<std::function<void()>> due;
  std::erase_if(h.queue.delayed, [&](auto& entry) {
    if (entry.first != length) return false;
    due.push_back(std::move(entry.second));
    return true;
  });
  for (auto& work : due) work();
  // Runs what the delays themselves posted, so that a question to the page has been asked by the
  // time this returns.
  h.queue.drain();
  return static_cast<int>(due.size());
}

// A launched app whose page has an address and a history, the two things a release has to carry
// over to the next view.
struct Launched : Harness {
  Launched() {
    del.applicationDidFinishLaunching();
    view().currentUri = "https://example.com/talk/#family";
    view().savedHistory = "history bytes";
  }
  // The newest view, unlike mainView() in the harness: after a release and a return this is the
  // second one.
  fakes::FakeWebView& view() { return *shell.views.back(); }
  fakes::FakeWindow& win() { return *shell.windows.back(); }
  void closeWindow() {
    // Refusing the close is the expected result, as the window is only hidden.
    ASSERT_FALSE(del.windowShouldClose(win()));
    ASSERT_FALSE(win().visible);
  }
  // The page is asked and answers.
  void pageAnswers(bool mayGo) {
    // Exactly one question may be open. It is taken out of the list before the answer is given,
    // because a yes destroys the view's page while the answer is still running.
    ASSERT_EQ(view().leaveQuestions.size(), 1u);
    auto answer = std::move(view().leaveQuestions[0]);
    view().leaveQuestions.clear();
    answer(mayGo);
  }
};

TEST(BackgroundReleaseTest, AHiddenPageGoesAfterTheDelayAndComesBackWhereItWas) {
  Launched h;
  h.closeWindow();
  EXPECT_EQ(runDelays(h, kHalfAnHour), 1);
  auto* released = &h.view();
  bool ended = false;
  // The flag is read at the moment of destruction, which proves the order: the web process has
  // ended before the view goes.
  h.view().onDestroy = [&] { ended = released->webProcessEnded; };
  h.pageAnswers(true);
  EXPECT_TRUE(ended);
  EXPECT_TRUE(h.del.mainView() == nullptr);
  EXPECT_EQ(h.engine.releases, 1);
  h.engine.finishAll();

  // The window is back at once; the page loads once the engine runs again with its cookies.
  h.del.showMain();
  ASSERT_EQ(h.shell.views.size(), 2u);
  ASSERT_EQ(h.shell.windows.size(), 2u);
  EXPECT_TRUE(h.win().visible);
  EXPECT_EQ(h.engine.revivals, 1);
  // Revival has been requested but not finished, so a load here would run before the cookies are
  // back.
  EXPECT_TRUE(h.view().loads.empty());
  h.engine.finishAll();
  EXPECT_EQ(h.view().restoredHistory, "history bytes");
  ASSERT_EQ(h.view().loads.size(), 1u);
  EXPECT_EQ(h.view().loads[0].first, "https://example.com/talk/#family");
  EXPECT_EQ(h.del.mainView(), &h.view());
}

// The app's "hide" takes the window away without closing it: the page goes all the same, and
// showing the window again before the delay keeps it.
TEST(BackgroundReleaseTest, TheAppsHideCountsAsHidingAndShowingAgainKeepsThePage) {
  Launched h;
  h.win().hide();
  EXPECT_EQ(runDelays(h, kHalfAnHour), 1);
  h.pageAnswers(true);
  EXPECT_EQ(h.engine.releases, 1);

  Launched shownAgain;
  shownAgain.win().hide();
  shownAgain.del.showMain();
  // The count is ignored: whether the delay was cancelled or runs without effect, the page must
  // not be asked.
  runDelays(shownAgain, kHalfAnHour);
  EXPECT_TRUE(shownAgain.view().leaveQuestions.empty());
  EXPECT_EQ(shownAgain.engine.releases, 0);
}

TEST(BackgroundReleaseTest, AClickWhileReleasedLoadsItsRoomOnceTheEngineRuns) {
  Launched h;
  h.closeWindow();
  runDelays(h, kHalfAnHour);
  h.pageAnswers(true);
  h.engine.finishAll();

  // The click names another room than the saved #family. One load of #work in the end shows that
  // it replaces the saved address instead of following it.
  h.del.didReceiveResponse({{"room", std::string("work")}});
  h.queue.drain();
  EXPECT_TRUE(h.win().visible);
  EXPECT_TRUE(h.view().loads.empty());
  h.engine.finishAll();
  ASSERT_EQ(h.view().loads.size(), 1u);
  EXPECT_EQ(h.view().loads[0].first, "https://example.com/talk/#work");
}

TEST(BackgroundReleaseTest, APageThatSaysNoStaysAndIsAskedAgainAfterAnotherDelay) {
  Launched h;
  h.closeWindow();
  runDelays(h, kHalfAnHour);
  h.pageAnswers(false);
  EXPECT_EQ(h.del.mainView(), &h.view());
  EXPECT_EQ(h.engine.releases, 0);
  // The count of 1 shows that the refusal itself queued a new delay, with no second hiding of the
  // window.
  EXPECT_EQ(runDelays(h, kHalfAnHour), 1);
  h.pageAnswers(true);
  EXPECT_EQ(h.engine.releases, 1);
}

TEST(BackgroundReleaseTest, WhatHoldsThePageKeepsItWithoutAsking) {
  struct Case {
    const char* name;
    std::function<void(Launched&)> hold;
  };
  // Each hold is in place before the window is hidden and is still there when the delay runs out.
  const Case cases[] = {
      {"camera", [](Launched& h) { h.view().capturing = true; }},
      {"a ringing call",
       [](Launched& h) { h.notifications.delivered.push_back({"c77", "", {}}); }},
      {"a download", [](Launched& h) { h.shell.downloadEvents->downloadDestination("a.txt"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Launched h;
    c.hold(h);
    h.closeWindow();
    runDelays(h, kHalfAnHour);
    EXPECT_TRUE(h.view().leaveQuestions.empty());
    EXPECT_EQ(h.engine.releases, 0);
    // It is tried again later.
    EXPECT_EQ(h.queue.delayed.back().first, kHalfAnHour);
  }
}

TEST(BackgroundReleaseTest, AShownWindowIsNeverReleasedAndShowingStopsTheDelay) {
  Launched h;
  h.closeWindow();
  h.del.showMain();
  runDelays(h, kHalfAnHour);
  EXPECT_TRUE(h.view().leaveQuestions.empty());
  // Low memory with the window shown: nothing either.
  ASSERT_TRUE(h.memory.lowMemory);
  // The handler runs without a delay, so only the visible window can keep the page from being
  // asked.
  h.memory.lowMemory();
  h.queue.drain();
  EXPECT_TRUE(h.view().leaveQuestions.empty());
}

TEST(BackgroundReleaseTest, LowMemoryReleasesAHiddenPageAtOnce) {
  Launched h;
  h.closeWindow();
  h.memory.lowMemory();
  // No delay is run here, yet the page is still asked first and has to agree.
  h.queue.drain();
  h.pageAnswers(true);
  EXPECT_EQ(h.engine.releases, 1);
}

TEST(BackgroundReleaseTest, TheUserComingBackWhileThePageIsAskedKeepsIt) {
  Launched h;
  h.closeWindow();
  runDelays(h, kHalfAnHour);
  h.del.showMain();
  // A yes that arrives late is not enough: the window is visible again, so the answer must be
  // weighed against the state at that moment.
  h.pageAnswers(true);
  EXPECT_EQ(h.del.mainView(), &h.view());
  EXPECT_EQ(h.engine.releases, 0);
}

TEST(BackgroundReleaseTest, ZeroInTheSettingsNeverReleases) {
  Launched h;
  h.defaults.set(kReleaseAfterKey, "0");
  // Launching may have queued other delays, so the size is compared with this one and not with
  // zero.
  size_t before = h.queue.delayed.size();
  h.closeWindow();
  EXPECT_EQ(h.queue.delayed.size(), before);
  // The setting is read anew at each hiding: after the change to 5 the next close queues five
  // minutes without a restart.
  h.defaults.set(kReleaseAfterKey, "5");
  h.del.showMain();
  h.closeWindow();
  EXPECT_EQ(runDelays(h, 5min), 1);
  EXPECT_EQ(h.view().leaveQuestions.size(), 1u);
}

}  // namespace
}  // namespace nurisol
