// Background delivery driven through fakes: the poll thread's work runs on a thread of its
// own while the test thread serves the main queue.
#include "delivery/delivery.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace nurisol {
namespace {

using namespace std::chrono_literals;

// The application side, answering on the main thread only.
struct FakeDeliveryHost : DeliveryHost {
  // The host keeps a reference to the queue, so the queue must outlive it. In the rig it belongs
  // to the base class, which is built before the host and destroyed after it.
  explicit FakeDeliveryHost(const MainQueue& queue) : queue(queue) {}
  bool userIsLooking() override {
    check();
    return looking;
  }
  void addUnread() override {
    check();
    ++unread;
  }
  // The count can only go down here: a larger value than the current one leaves it unchanged.
  void lowerUnreadTo(int64_t count) override {
    check();
    if (count < unread) unread = count;
  }
  // EXPECT rather than ASSERT, so a call from the wrong thread fails the test but still returns an
  // answer, and the waiting poll thread is not left stuck.
  void check() const { EXPECT_TRUE(queue.isMainThread()) << "a host call off the main thread"; }
  const MainQueue& queue;
  bool looking = false;
  int64_t unread = 0;
};

// Members are built in the order they are declared, so config, host, clock and delays stand before
// the delivery object that is constructed from them. The lambdas capture this, so a rig must stay
// where it was created.
struct DeliveryRig : fakes::FakePlatform {
  explicit DeliveryRig(Delays delays = {}) : delays(delays) {
    cookies.cookies = {{"nsess", "t", "example.com"}};
    // Time moves only when a request is made. The pass therefore sees exactly answerTakes go by
    // between asking and being answered, without any real waiting.
    http.onRequest = [this](const HttpRequest&) { now += answerTakes; };
  }
  void answer(int status, const std::string& body) { http.script.push_back({status, body, ""}); }
  // Runs one poll pass off the main thread and returns the pause it asks for. The failure count
  // lives in the rig, so it carries over from one pass to the next and the pauses can grow.
  std::chrono::milliseconds pass() {
    return queue.offMain([&] { return delivery.pollPass(failures); });
  }
  // Runs one delivery operation as the poll thread would.
  template <class F>
  void onPollThread(F body) {
    // offMain hands back what its callable returns, so a body without a result is wrapped to
    // return a dummy value.
    queue.offMain([&] {
      body();
      return true;
    });
  }
  std::vector<std::string> postedIds() const {
    std::vector<std::string> out;
    for (const auto& n : notifications.posted) out.push_back(n.identifier);
    return out;
  }
  Config config = makeConfig({"2.1", 57}, {"example.com", "https://example.com"});
  FakeDeliveryHost host{queue};
  // The pass's clock: each request takes `answerTakes` (the poll is held that long).
  std::chrono::steady_clock::time_point now{};
  // 25 s is well over the one second below which an empty answer is paced, so tests that do not
  // care about pacing get a pause of 0 after a success.
  std::chrono::milliseconds answerTakes = 25s;
  Delays delays;
  Delivery delivery{
      config, delays, {queue, defaults, cookies, notifications, dock, http, threads}, host, [this] {
        return now;
      }};
  int failures = 0;
};

// With no stored "last" the first answer only sets the starting point: messages 49 and 50 are old
// news and post nothing, but 50 is stored. The second pass asks after 50, and message 51 is the
// first to notify.
TEST(PollLoopTest, FreshInstallCatchesUpThenNotifies) {
  DeliveryRig d;
  d.answer(200, R"({"max":50,"msgs":[{"id":49,"room":"family"},{"id":50,"room":"family"}]})");
  d.answer(200, R"({"max":51,"msgs":[{"id":51,"room":"family","name":"엄마","text":"안녕"}]})");
  EXPECT_EQ(d.pass(), 0ms);
  EXPECT_EQ(d.http.requests[0].url, "https://example.com/talk/api.php?a=wait&after=0&cseen=0");
  EXPECT_EQ(d.http.requests[0].cookieHeader, "nsess=t");
  EXPECT_EQ(d.http.requests[0].limit, 45s);
  EXPECT_EQ(d.http.requests[0].bodyLimit, size_t{8} << 20);
  EXPECT_FALSE(d.http.requests[0].saveTo.has_value());
  EXPECT_TRUE(d.notifications.posted.empty());
  EXPECT_EQ(d.defaults.values["last"], "50");

  d.pass();
  EXPECT_EQ(d.http.requests[1].url, "https://example.com/talk/api.php?a=wait&after=50&cseen=0");
  EXPECT_EQ(d.postedIds(), std::vector<std::string>{"m51"});
  EXPECT_EQ(d.defaults.values["last"], "51");
  EXPECT_EQ(d.host.unread, 1);
}

TEST(PollLoopTest, NoCookieMeansNoRequestAndTheLoginPause) {
  DeliveryRig d;
  // "ample.com" is a plain text suffix of "example.com" but not a parent domain of it, so a match
  // on the string's end alone would wrongly send this cookie.
  d.cookies.cookies = {{"nsess", "t", "ample.com"}};
  // Starting from 4 makes both mistakes visible: a reset would show 0 and a raise would show 5.
  d.failures = 4;
  EXPECT_EQ(d.pass(), 30s);
  EXPECT_TRUE(d.http.requests.empty());
  EXPECT_EQ(d.failures, 4);  // a 401 neither raises nor resets the failure count
}

// The pause is 3 s times the failures in a row, at most 60 s: the 19th gives 57 s and the 20th 60
// s. A 401 gives a fixed 30 s and leaves the count alone, so the failure after it is the 21st, 63
// s cut to 60 s, and not a first one at 3 s.
TEST(PollLoopTest, FailuresBackOffAndOneSuccessResets) {
  DeliveryRig d;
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
  // 3 s and not 60 s: the success just before set the count back to zero.
  EXPECT_EQ(d.pass(), 3s);
  EXPECT_EQ(d.defaults.values["last"], "11");
}

// A failed pass must leave "last" at 10. The cut-off body already names max 12 and message 11; had
// any of it been applied, the complete answer that follows would no longer post both messages
// exactly once.
TEST(PollLoopTest, BadBodiesAreFailuresAndNothingIsLost) {
  DeliveryRig d;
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

// Three answers are scripted and the fourth request finds none, which stops delivery and counts as
// a failure. The pauses are then 3 s for the first failure, none after the success, and 3 s and 6
// s for the two failures that follow it.
TEST(PollLoopTest, LoopSleepsTheReturnedPausesUntilStopped) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  d.answer(500, "{}");
  d.answer(200, R"({"max":11})");
  d.answer(500, "{}");
  d.http.whenDone = [&] { d.delivery.stop(); };
  d.delivery.start();
  // The fake only records the thread's body. The test runs it itself below, so the loop ends
  // before anything is checked.
  ASSERT_EQ(d.threads.started.size(), 1u);
  d.onPollThread(d.threads.started[0]);  // the poll thread's body
  EXPECT_EQ(d.http.requests.size(), 4u);
  EXPECT_EQ(d.threads.sleeps, (std::vector<std::chrono::milliseconds>{3s, 3s, 6s}));
}

TEST(PollLoopTest, LastOnlyMovesForwardAndBadStoredValuesReadAsZero) {
  DeliveryRig d;
  d.defaults.values["last"] = "garbage";
  d.answer(200, R"({"max":5,"msgs":[{"id":5}]})");
  d.pass();
  EXPECT_TRUE(d.notifications.posted.empty());  // unreadable "last" is a fresh start
  EXPECT_EQ(d.defaults.values["last"], "5");
  // A lower max than the stored 5 must not move the mark back, or messages already handled would
  // be fetched again.
  d.answer(200, R"({"max":3})");
  d.pass();
  EXPECT_EQ(d.defaults.values["last"], "5");
}

// A server that answers at once with nothing would be asked again at once, for ever.
TEST(PollLoopTest, QuickAnswersWithNothingInThemArePacedAndSlowOnesAreNot) {
  struct Case {
    const char* answer;
    std::chrono::milliseconds takes;
    std::chrono::milliseconds pause;
  };
  // Every case starts with "last" at 10. An answer counts as empty when it brings no message, call
  // or read mark and its max does not pass 10: 3 is behind, and 1e19 does not fit a 64-bit
  // integer. Under 1000 ms an empty answer costs a full 1000 ms pause, not just the remainder, so
  // 999 ms still gives 1000 ms.
  const Case cases[] = {
      {"{}", 0ms, 1000ms},
      {"{}", 999ms, 1000ms},
      {"{}", 1000ms, 0ms},
      {"{}", 25s, 0ms},
      {R"({"max":10,"msgs":[],"calls":[],"rd":{}})", 0ms, 1000ms},
      {R"({"max":3})", 0ms, 1000ms},
      {R"({"max":1e19})", 0ms, 1000ms},
      {R"({"max":11})", 0ms, 0ms},
      {R"({"msgs":[{"id":11}]})", 0ms, 0ms},
      {R"({"calls":[{"id":4}]})", 0ms, 0ms},
      {R"({"rd":{"family":9}})", 0ms, 0ms},
  };
  for (const auto& c : cases) {
    // A new rig for each case keeps the stored mark and the clock of one case out of the next.
    DeliveryRig d;
    d.defaults.values["last"] = "10";
    d.answerTakes = c.takes;
    d.answer(200, c.answer);
    EXPECT_EQ(d.pass(), c.pause) << c.answer << " after " << c.takes.count() << " ms";
  }
}

// A factor of 0.25 turns the 1000 ms pacing pause into 250 ms and the first failure's 3 s into 750
// ms. The empty answer was a success, so the 500 is failure number one.
TEST(PollLoopTest, TheQuickAnswerPauseIsScaledLikeTheOthers) {
  DeliveryRig d(Delays::scaled(0.25));
  d.answerTakes = 0ms;
  d.answer(200, "{}");
  d.answer(500, "{}");
  EXPECT_EQ(d.pass(), 250ms);
  EXPECT_EQ(d.pass(), 750ms);
}

TEST(PollLoopTest, ImplausibleWatermarksAreNeverStoredNorTrusted) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  d.answer(200, R"({"max":1e19,"msgs":[{"id":11}]})");
  d.pass();
  // The mark follows max and not the message ids: message 11 is posted, yet "last" stays at 10
  // because this max is unusable.
  EXPECT_EQ(d.defaults.values["last"], "10");
  EXPECT_EQ(d.postedIds(), std::vector<std::string>{"m11"});  // the answer's messages still go

  // A value an older build stored from such an answer starts afresh.
  d.defaults.values["last"] = "9223372036854775807";
  d.answer(200, R"({"max":12})");
  d.pass();
  EXPECT_EQ(d.http.requests.back().url, "https://example.com/talk/api.php?a=wait&after=0&cseen=0");
  EXPECT_EQ(d.defaults.values["last"], "12");
}

// A hostile answer must fail the pass, not the app: it would come again on every launch.
TEST(PollLoopTest, DeeplyNestedAnswersFailThePassAndDeliveryGoesOn) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  std::string deep;
  for (int i = 0; i < 100'000; ++i) deep += "[";
  for (int i = 0; i < 100'000; ++i) deep += "]";
  // The brackets balance, so the body is well-formed JSON and it is the depth of 100,000 levels
  // that fails the pass. A parser that recursed without a limit would run out of stack here.
  d.answer(200, R"({"max":11,"msgs":[{"id":11,"text":)" + deep + "}]}");
  d.answer(200, R"({"max":11,"msgs":[{"id":11,"text":"안녕"}]})");
  EXPECT_EQ(d.pass(), 3s);
  EXPECT_EQ(d.defaults.values["last"], "10");
  EXPECT_EQ(d.pass(), 0ms);
  EXPECT_EQ(d.postedIds(), std::vector<std::string>{"m11"});
  EXPECT_EQ(d.notifications.posted[0].body, "안녕");
}

TEST(NotifyMsgTest, PostsAndCountsOnlyWhileTheUserIsNotLooking) {
  for (bool looking : {true, false}) {
    DeliveryRig d;
    d.host.looking = looking;
    d.onPollThread([&] { d.delivery.notifyMsg(Json::parse(R"({"id":1,"room":"r"})")); });
    EXPECT_EQ(d.notifications.posted.size(), looking ? 0u : 1u);
    EXPECT_EQ(d.host.unread, looking ? 0 : 1);
  }
}

TEST(RingCallTest, EachCallAlertsOnceAndIsWithdrawnLater) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  // Call 7 names message 21 as its own, so that message gets no notification beside the call's.
  // Call 5 comes after 7 in the list, but cseen keeps the highest id, 7. The second answer repeats
  // call 7, which must not ring again.
  d.answer(200, R"({"max":21,"calls":[{"id":7,"kind":"video","cname":"엄마","msg":21},{"id":5}],
                    "msgs":[{"id":21}]})");
  d.answer(200, R"({"max":21,"calls":[{"id":7,"msg":21}]})");
  d.answer(200, R"({"max":21})");
  d.pass();
  d.pass();
  d.pass();
  EXPECT_EQ(d.postedIds(), (std::vector<std::string>{"c7", "c5"}));
  EXPECT_EQ(d.notifications.posted[0].sound, NotificationSound::Critical);
  EXPECT_EQ(d.http.requests[1].url, "https://example.com/talk/api.php?a=wait&after=21&cseen=7");
  EXPECT_EQ(d.http.requests[2].url, "https://example.com/talk/api.php?a=wait&after=21&cseen=7");
  EXPECT_EQ(d.dock.attentionRequests, 2);
  EXPECT_EQ(d.host.unread, 0);  // calls do not count as unread messages

  // 55 s later each call notification is withdrawn.
  ASSERT_EQ(d.queue.delayed.size(), 2u);
  EXPECT_EQ(d.queue.delayed[0].first, 55000ms);
  EXPECT_TRUE(d.notifications.removals.empty());
  // The fake queue holds delayed work until someone runs it, so the test fires both withdrawals by
  // hand instead of waiting.
  d.queue.delayed[0].second();
  d.queue.delayed[1].second();
  EXPECT_EQ(d.notifications.removals, (std::vector<std::vector<std::string>>{{"c7"}, {"c5"}}));
}

// A call that arrives while the user is looking is marked as seen without an alert, and stays
// silent when it comes again after they look away. Ids that are zero, negative or absent post
// nothing and leave cseen at 3.
TEST(RingCallTest, SeenWhileVisibleNeverAlertsAndBadIdsOnlyRaiseCseen) {
  DeliveryRig d;
  d.host.looking = true;
  d.onPollThread([&] { d.delivery.ringCall(Json::parse(R"({"id":3})")); });
  d.host.looking = false;
  d.onPollThread([&] {
    d.delivery.ringCall(Json::parse(R"({"id":3})"));
    d.delivery.ringCall(Json::parse(R"({"id":0})"));
    d.delivery.ringCall(Json::parse(R"({"id":-4})"));
    d.delivery.ringCall(Json::parse(R"({"kind":"video"})"));
  });
  EXPECT_TRUE(d.notifications.posted.empty());
  d.answer(200, "{}");
  d.pass();
  EXPECT_EQ(d.http.requests.back().url, "https://example.com/talk/api.php?a=wait&after=0&cseen=3");
}

TEST(ClearRoomTest, WithdrawsUpToTheMarkAndLowersUnread) {
  DeliveryRig d;
  d.onPollThread([&] {
    for (int id : {100, 150, 200})
      d.delivery.notifyMsg(Json::parse("{\"id\":" + std::to_string(id) + ",\"room\":\"family\"}"));
    d.delivery.notifyMsg(Json::parse(R"({"id":120,"room":"work"})"));
    d.delivery.ringCall(Json::parse(R"({"id":9,"room":"family"})"));
  });
  EXPECT_EQ(d.host.unread, 4);

  // The mark is inclusive: 150 itself goes, while 200 stays. The call in the same room is not
  // withdrawn with the messages.
  d.onPollThread([&] { d.delivery.clearRoom("family", 150); });
  EXPECT_EQ(d.notifications.removals.back(), (std::vector<std::string>{"m100", "m150"}));
  EXPECT_EQ(d.host.unread, 2);  // m200 and m120 are left; the call does not count

  // A mark of 0 means the whole room: message 120 lies above it and is cleared all the same.
  d.onPollThread([&] { d.delivery.clearRoom("work", 0); });
  EXPECT_EQ(d.host.unread, 1);

  // Clearing an empty room removes nothing.
  size_t removals = d.notifications.removals.size();
  d.onPollThread([&] { d.delivery.clearRoom("nowhere", 0); });
  EXPECT_EQ(d.notifications.removals.size(), removals);
  EXPECT_EQ(d.host.unread, 1);
}

// The poll thread blocks in get until the main thread answers: on the main thread it would wait
// for itself, so such a call stops the process at once instead of hanging.
TEST(ThreadRuleDeathTest, GetAndTheVisibilityTestRefuseTheMainThread) {
  // The threadsafe style starts the test binary afresh for the dying child instead of going on
  // from a bare fork, which matters where other threads may exist. Each call dies in its own
  // child, so all three checks run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DeliveryRig d;
  EXPECT_DEATH(d.delivery.get("https://example.com/talk/api.php"), "get must not run on the main");
  EXPECT_DEATH(d.delivery.appVisible(), "appVisible must not run on the main thread");
  EXPECT_DEATH(d.delivery.pollPass(d.failures), "must not run on the main thread");
}

}  // namespace
}  // namespace nurisol
