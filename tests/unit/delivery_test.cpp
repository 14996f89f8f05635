// AppDel's background delivery driven through fakes: the poll thread's work runs on the test
// thread, and the fake main queue answers at once.
#include <gtest/gtest.h>

#include "fakes.h"

namespace nurisol {
namespace {

using namespace std::chrono_literals;
using fakes::Harness;

struct Delivery : Harness {
  Delivery() {
    queue.runInline = true;
    cookies.cookies = {{"nsess", "t", "example.com"}};
    del.applicationDidFinishLaunching();
    window().visible = false;  // the user closed the window
  }
  fakes::FakeWindow& window() { return *shell.windows[0]; }
  void answer(int status, const std::string& body) { http.script.push_back({status, body, ""}); }
  std::chrono::milliseconds pass() { return del.pollPass(failures); }
  std::vector<std::string> postedIds() const {
    std::vector<std::string> out;
    for (const auto& n : notifications.posted) out.push_back(n.identifier);
    return out;
  }
  int failures = 0;
};

TEST(PollLoopTest, FreshInstallCatchesUpThenNotifies) {
  Delivery d;
  d.answer(200, R"({"max":50,"msgs":[{"id":49,"room":"family"},{"id":50,"room":"family"}]})");
  d.answer(200, R"({"max":51,"msgs":[{"id":51,"room":"family","name":"엄마","text":"안녕"}]})");
  EXPECT_EQ(d.pass(), 0ms);
  EXPECT_EQ(d.http.requests[0].url, "https://example.com/talk/api.php?a=wait&after=0&cseen=0");
  EXPECT_EQ(d.http.requests[0].cookieHeader, "nsess=t");
  EXPECT_EQ(d.http.requests[0].limit, 45s);
  EXPECT_TRUE(d.notifications.posted.empty());
  EXPECT_EQ(d.defaults.values["last"], "50");

  d.pass();
  EXPECT_EQ(d.http.requests[1].url, "https://example.com/talk/api.php?a=wait&after=50&cseen=0");
  EXPECT_EQ(d.postedIds(), std::vector<std::string>{"m51"});
  EXPECT_EQ(d.defaults.values["last"], "51");
  EXPECT_EQ(d.del.unreadCount(), 1);
}

TEST(PollLoopTest, NoCookieMeansNoRequestAndTheLoginPause) {
  Delivery d;
  d.cookies.cookies = {{"nsess", "t", "ample.com"}};
  d.failures = 4;
  EXPECT_EQ(d.pass(), 30s);
  EXPECT_TRUE(d.http.requests.empty());
  EXPECT_EQ(d.failures, 4);  // a 401 neither raises nor resets the failure count
}

TEST(PollLoopTest, FailuresBackOffAndOneSuccessResets) {
  Delivery d;
  d.defaults.values["last"] = "10";
  for (int i = 0; i < 20; ++i) d.answer(500, R"({"error":"boom"})");
  d.answer(401, R"({"error":"login"})");  // the server's own 401 in between
  d.answer(500, R"({"error":"boom"})");
  std::vector<std::chrono::milliseconds> pauses;
  for (int i = 0; i < 22; ++i) pauses.push_back(d.pass());
  EXPECT_EQ(pauses.front(), 3s);
  EXPECT_EQ(pauses[18], 57s);
  EXPECT_EQ(pauses[19], 60s);
  EXPECT_EQ(pauses[20], 30s);
  EXPECT_EQ(pauses[21], 60s);

  d.answer(200, R"({"max":11})");
  d.answer(200, "[]");  // an array is a failure
  EXPECT_EQ(d.pass(), 0ms);
  EXPECT_EQ(d.pass(), 3s);
  EXPECT_EQ(d.defaults.values["last"], "11");
}

TEST(PollLoopTest, BadBodiesAreFailuresAndNothingIsLost) {
  Delivery d;
  d.defaults.values["last"] = "10";
  d.answer(0, "");
  d.answer(200, R"({"max": 12, "msgs": [{"id": 11})");  // cut off
  d.answer(200, "");
  d.answer(200, R"({"max":12,"msgs":[{"id":11},{"id":12}]})");
  EXPECT_EQ(d.pass(), 3s);
  EXPECT_EQ(d.pass(), 6s);
  EXPECT_EQ(d.pass(), 9s);
  EXPECT_EQ(d.pass(), 0ms);
  EXPECT_EQ(d.postedIds(), (std::vector<std::string>{"m11", "m12"}));
}

TEST(PollLoopTest, LoopSleepsTheReturnedPausesUntilStopped) {
  Delivery d;
  d.defaults.values["last"] = "10";
  d.answer(500, "{}");
  d.answer(200, R"({"max":11})");
  d.answer(500, "{}");
  d.http.whenDone = [&] { d.del.stopPolling(); };
  ASSERT_EQ(d.threads.started.size(), 1u);
  d.threads.started[0]();  // the poll thread's body, run here
  EXPECT_EQ(d.http.requests.size(), 4u);
  EXPECT_EQ(d.threads.sleeps, (std::vector<std::chrono::milliseconds>{3s, 3s, 6s}));
}

TEST(PollLoopTest, LastOnlyMovesForwardAndBadStoredValuesReadAsZero) {
  Delivery d;
  d.defaults.values["last"] = "garbage";
  d.answer(200, R"({"max":5,"msgs":[{"id":5}]})");
  d.pass();
  EXPECT_TRUE(d.notifications.posted.empty());  // unreadable "last" is a fresh start
  EXPECT_EQ(d.defaults.values["last"], "5");
  d.answer(200, R"({"max":3})");
  d.pass();
  EXPECT_EQ(d.defaults.values["last"], "5");
}

TEST(NotifyMsgTest, VisibleWindowSuppressesAnythingElsePosts) {
  struct Case {
    bool active, visible, minimized, posts;
  };
  const Case cases[] = {
      {true, true, false, false}, {true, false, false, true},  {true, true, true, true},
      {false, true, false, true}, {false, false, false, true},
  };
  for (const auto& c : cases) {
    Delivery d;
    d.shell.active = c.active;
    d.window().visible = c.visible;
    d.window().minimized = c.minimized;
    d.del.notifyMsg(Json::parse(R"({"id":1,"room":"r","name":"n","text":"t"})"));
    EXPECT_EQ(d.notifications.posted.size(), c.posts ? 1u : 0u)
        << c.active << c.visible << c.minimized;
    EXPECT_EQ(d.del.unreadCount(), c.posts ? 1 : 0);
  }
}

TEST(RingCallTest, EachCallAlertsOnceAndIsWithdrawnLater) {
  Delivery d;
  d.defaults.values["last"] = "10";
  d.answer(200, R"({"max":21,"calls":[{"id":7,"kind":"video","cname":"엄마","msg":21},{"id":5}],
                    "msgs":[{"id":21}]})");
  d.answer(200, R"({"max":21,"calls":[{"id":7,"msg":21}]})");
  d.pass();
  d.pass();
  EXPECT_EQ(d.postedIds(), (std::vector<std::string>{"c7", "c5"}));
  EXPECT_EQ(d.notifications.posted[0].sound, NotificationSound::Critical);
  EXPECT_EQ(d.del.callWatermark(), 7);
  EXPECT_EQ(d.http.requests[1].url, "https://example.com/talk/api.php?a=wait&after=21&cseen=7");
  EXPECT_EQ(d.dock.attentionRequests, 2);
  EXPECT_EQ(d.del.unreadCount(), 0);  // calls do not count as unread messages

  // 55 s later each call notification is withdrawn.
  ASSERT_EQ(d.queue.delayed.size(), 3u);  // the quiet update check, then two withdrawals
  EXPECT_EQ(d.queue.delayed[1].first, 55000ms);
  EXPECT_TRUE(d.notifications.removals.empty());
  d.queue.delayed[1].second();
  d.queue.delayed[2].second();
  EXPECT_EQ(d.notifications.removals, (std::vector<std::vector<std::string>>{{"c7"}, {"c5"}}));
}

TEST(RingCallTest, SeenWhileVisibleNeverAlertsAndBadIdsOnlyRaiseCseen) {
  Delivery d;
  d.shell.active = true;
  d.window().visible = true;
  d.del.ringCall(Json::parse(R"({"id":3})"));
  d.shell.active = false;
  d.del.ringCall(Json::parse(R"({"id":3})"));
  EXPECT_TRUE(d.notifications.posted.empty());

  d.del.ringCall(Json::parse(R"({"id":0})"));
  d.del.ringCall(Json::parse(R"({"id":-4})"));
  d.del.ringCall(Json::parse(R"({"kind":"video"})"));
  EXPECT_TRUE(d.notifications.posted.empty());
  EXPECT_EQ(d.del.callWatermark(), 3);
}

TEST(ClearRoomTest, WithdrawsUpToTheMarkAndLowersUnread) {
  Delivery d;
  for (int id : {100, 150, 200})
    d.del.notifyMsg(Json::parse("{\"id\":" + std::to_string(id) + ",\"room\":\"family\"}"));
  d.del.notifyMsg(Json::parse(R"({"id":120,"room":"work"})"));
  d.del.ringCall(Json::parse(R"({"id":9,"room":"family"})"));
  EXPECT_EQ(d.del.unreadCount(), 4);

  d.del.clearRoom("family", 150);
  EXPECT_EQ(d.notifications.removals.back(), (std::vector<std::string>{"m100", "m150"}));
  EXPECT_EQ(d.del.unreadCount(), 2);  // m200 and m120 are left; the call does not count

  d.del.clearRoom("work", 0);
  EXPECT_EQ(d.del.unreadCount(), 1);

  // A count set lower by the page stays; clearing an empty room removes nothing.
  d.del.setUnread(0);
  size_t removals = d.notifications.removals.size();
  d.del.clearRoom("nowhere", 0);
  EXPECT_EQ(d.notifications.removals.size(), removals);
  EXPECT_EQ(d.del.unreadCount(), 0);
}

TEST(ResponseTest, ClickLoadsTheRoomOrCallAndShowsTheWindow) {
  Delivery d;
  auto& view = *d.shell.views[0];
  d.notifications.responseHandler({{"room", std::string("family")}, {"call", int64_t{9}}});
  EXPECT_EQ(view.loads.back().first, "https://example.com/talk/?call=9&acc=1#family");
  EXPECT_EQ(view.loads.back().second, 60s);
  EXPECT_TRUE(d.window().visible);

  d.window().visible = false;
  size_t loads = view.loads.size();
  d.notifications.responseHandler({});
  EXPECT_EQ(view.loads.size(), loads);  // nothing to open: only the window comes back
  EXPECT_TRUE(d.window().visible);
}

TEST(WindowLifecycleTest, LookingAtTheMainWindowClearsUnread) {
  Delivery d;
  d.del.setUnread(5);
  d.shell.activationHandler();  // app active, main window hidden: the badge stays
  EXPECT_EQ(d.del.unreadCount(), 5);
  fakes::FakeWindow popup;
  d.del.windowDidBecomeKey(popup);
  EXPECT_EQ(d.del.unreadCount(), 5);
  d.del.showMain();
  d.del.windowDidBecomeKey(d.window());
  EXPECT_EQ(d.del.unreadCount(), 0);
  d.del.setUnread(2);
  d.shell.activationHandler();  // visible main window: cleared
  EXPECT_EQ(d.del.unreadCount(), 0);
}

}  // namespace
}  // namespace nurisol
