// Background delivery driven through fakes: the poll thread's work runs on a thread of its
// own while the test thread serves the main queue.
#include "delivery/delivery.h"

#include <gtest/gtest.h>

#include <future>

#include "fakes/fake_platform.h"

namespace nurisol {
namespace {

using namespace std::chrono_literals;

// The application side, answering on the main thread only.
struct FakeDeliveryHost : DeliveryHost {
  explicit FakeDeliveryHost(const MainQueue& queue) : queue(queue) {}
  bool userIsLooking() override {
    check();
    return looking;
  }
  void addUnread() override {
    check();
    ++unread;
  }
  void lowerUnreadTo(int64_t count) override {
    check();
    if (count < unread) unread = count;
  }
  void requestAttention() override {
    check();
    ++attentionRequests;
  }
  QuietState quietState() override {
    check();
    return quiet;
  }
  std::string accountLabel() override {
    check();
    return label;
  }
  std::string label;  // empty: the app has one account
  void check() const { EXPECT_TRUE(queue.isMainThread()) << "a host call off the main thread"; }
  const MainQueue& queue;
  bool looking = false;
  int64_t unread = 0;
  int attentionRequests = 0;
  QuietState quiet;
};

// The process has one poll thread for its life, and so has a rig: the poll thread's state
// belongs to the first thread that runs a pass.
class PollThread {
 public:
  PollThread() : thread([this] { serve(); }) {}
  ~PollThread() {
    {
      std::lock_guard lock(mutex);
      quit = true;
    }
    wake.notify_all();
    thread.join();
  }
  // Runs `body` there and returns what it returned (or throws what it threw).
  template <class F>
  auto run(F body) {
    std::packaged_task<decltype(body())()> task(std::move(body));
    auto result = task.get_future();
    {
      std::lock_guard lock(mutex);
      job = [&task] { task(); };
    }
    wake.notify_all();
    return result.get();
  }

 private:
  void serve() {
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [&] { return quit || job; });
      if (!job) return;
      auto work = std::move(job);
      job = nullptr;
      lock.unlock();
      work();
      lock.lock();
    }
  }
  std::mutex mutex;
  std::condition_variable wake;
  std::function<void()> job;
  bool quit = false;
  std::thread thread;  // last: it starts serving once the rest is made
};

// Counts what delivery hands the main thread, apart from its timers, and passes it on.
struct CountingQueue : MainQueue {
  explicit CountingQueue(MainQueue& inner) : inner(inner) {}
  void post(std::function<void()> work) override {
    ++hops;
    inner.post(std::move(work));
  }
  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    ++timers;
    inner.after(delay, std::move(work));
  }
  bool isMainThread() const override { return inner.isMainThread(); }
  MainQueue& inner;
  std::atomic<int> hops{0};
  std::atomic<int> timers{0};
};

// The loop never returns by itself: its Threads ends it after a given number of pauses.
struct LoopEnded {};
struct EndingThreads : fakes::FakeThreads {
  using FakeThreads::FakeThreads;
  void sleepFor(std::chrono::milliseconds pause) override {
    FakeThreads::sleepFor(pause);
    if (sleeps.size() == endAfter) throw LoopEnded{};
  }
  size_t endAfter = 0;
};

struct DeliveryRig : fakes::FakePlatform {
  explicit DeliveryRig(Delays delays = {}, DeliveryAccount account = {})
      : delays(delays), account(std::move(account)) {
    cookies.cookies = {{"nsess", "t", "example.com"}};
    http.onRequest = [this](const HttpRequest&) { now += answerTakes; };
  }
  void answer(int status, const std::string& body) { http.script.push_back({status, body, ""}); }
  // Runs `body` on the poll thread while this thread serves the main queue.
  template <class F>
  auto onPollThread(F body) {
    return queue.offMain([&] { return poll.run(body); });
  }
  std::chrono::milliseconds pass() {
    return onPollThread([&] { return delivery.pollPass(failures); });
  }
  std::vector<std::string> postedIds() const {
    std::vector<std::string> out;
    for (const auto& n : notifications.posted) out.push_back(n.identifier);
    return out;
  }
  Config config = makeConfig({"2.1", 57}, {"example.com", "https://example.com"});
  FakeDeliveryHost host{queue};
  // The pass's clock: each request takes `answerTakes` (the poll is held that long).
  Clock::time_point now{};
  std::chrono::milliseconds answerTakes = 25s;
  Delays delays;
  DeliveryAccount account;
  CountingQueue counted{queue};
  EndingThreads loopThreads{queue};
  Delivery delivery{config,
                    delays,
                    {counted, defaults, cookies, notifications, http, loopThreads},
                    host,
                    account,
                    [this] { return now; }};
  PollThread poll;
  int failures = 0;
};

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
  d.cookies.cookies = {{"nsess", "t", "ample.com"}};
  d.failures = 4;
  EXPECT_EQ(d.pass(), 30s);
  EXPECT_TRUE(d.http.requests.empty());
  EXPECT_EQ(d.failures, 4);  // a 401 neither raises nor resets the failure count
}

// The engine can answer a cookie read with nothing while its network process restarts: one
// read without the session straight after one with it fails the pass (the short back-off), the
// second in a row is a logout; a read that failed never is.
TEST(PollLoopTest, AnEmptyCookieReadIsALogoutOnlyTheSecondTimeInARow) {
  using Read = std::optional<std::vector<Cookie>>;
  const Read session = std::vector<Cookie>{{"nsess", "t", "example.com"}};
  const Read none = std::vector<Cookie>{{"nsess", "t", "elsewhere.net"}};
  const Read failed = std::nullopt;
  struct Case {
    const char* what;
    std::vector<Read> reads;
    std::vector<std::chrono::milliseconds> pauses;
  };
  const std::vector<Case> cases = {
      {"the engine's empty answer", {session, none, session}, {0ms, 3s, 0ms}},
      {"a logout", {session, none, none, none}, {0ms, 3s, 30s, 30s}},
      {"never logged in", {none, none}, {30s, 30s}},
      {"reads that failed", {session, failed, failed, session}, {0ms, 3s, 6s, 0ms}},
      {"a failed read says nothing of the session",
       {session, none, failed, none},
       {0ms, 3s, 6s, 30s}},
      {"logged in again", {session, none, none, session, none}, {0ms, 3s, 30s, 0ms, 3s}},
  };
  for (const auto& c : cases) {
    DeliveryRig d;
    d.defaults.values["last"] = "10";
    size_t sent = 0;
    for (const auto& read : c.reads) {
      d.cookies.reads.push_back(read);
      if (read && !read->empty() && read->front().domain == "example.com") {
        d.answer(200, R"({"max":10})");
        ++sent;
      }
    }
    std::vector<std::chrono::milliseconds> pauses;
    for (size_t i = 0; i < c.reads.size(); ++i) pauses.push_back(d.pass());
    EXPECT_EQ(pauses, c.pauses) << c.what;
    EXPECT_EQ(d.http.requests.size(), sent) << c.what;
  }
}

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
  EXPECT_EQ(d.pass(), 3s);
  EXPECT_EQ(d.defaults.values["last"], "11");
}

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

TEST(PollLoopTest, LoopSleepsTheReturnedPauses) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  d.answer(500, "{}");
  d.answer(200, R"({"max":11})");
  d.answer(500, "{}");
  d.loopThreads.endAfter = 3;
  d.delivery.start();
  d.delivery.start();  // once only
  ASSERT_EQ(d.loopThreads.started.size(), 1u);
  bool ended = d.onPollThread([&] {  // the poll thread's body
    try {
      d.loopThreads.started[0]();
    } catch (const LoopEnded&) {
      return true;
    }
    return false;
  });
  EXPECT_TRUE(ended);
  EXPECT_EQ(d.http.requests.size(), 4u);
  EXPECT_EQ(d.loopThreads.sleeps, (std::vector<std::chrono::milliseconds>{3s, 3s, 6s}));
}

TEST(PollLoopTest, LastOnlyMovesForwardAndBadStoredValuesReadAsZero) {
  DeliveryRig d;
  d.defaults.values["last"] = "garbage";
  d.answer(200, R"({"max":5,"msgs":[{"id":5}]})");
  d.pass();
  EXPECT_TRUE(d.notifications.posted.empty());  // unreadable "last" is a fresh start
  EXPECT_EQ(d.defaults.values["last"], "5");
  d.answer(200, R"({"max":3})");
  d.pass();
  EXPECT_EQ(d.defaults.values["last"], "5");
}

// A server that answers at once would be asked again at once, for ever: a quick answer with
// nothing in it waits a second, one with news the rest of its second.
TEST(PollLoopTest, QuickAnswersArePacedAndSlowOnesAreNot) {
  struct Case {
    const char* answer;
    std::chrono::milliseconds takes;
    std::chrono::milliseconds pause;
  };
  const Case cases[] = {
      {"{}", 0ms, 1000ms},
      {"{}", 999ms, 1000ms},
      {"{}", 1000ms, 0ms},
      {"{}", 25s, 0ms},
      {R"({"max":10,"msgs":[],"calls":[],"rd":{}})", 0ms, 1000ms},
      {R"({"max":3})", 0ms, 1000ms},
      {R"({"max":1e19})", 0ms, 1000ms},
      {R"({"max":11})", 0ms, 1000ms},
      {R"({"msgs":[{"id":11}]})", 0ms, 1000ms},
      {R"({"calls":[{"id":4}]})", 0ms, 1000ms},
      {R"({"rd":{"family":9}})", 0ms, 1000ms},
      {R"({"max":11,"msgs":[{"id":11}]})", 300ms, 700ms},
      {R"({"rd":{"family":9}})", 999ms, 1ms},
      {R"({"max":11})", 1000ms, 0ms},
      {R"({"msgs":[{"id":11}]})", 25s, 0ms},
  };
  for (const auto& c : cases) {
    DeliveryRig d;
    d.defaults.values["last"] = "10";
    d.answerTakes = c.takes;
    d.answer(200, c.answer);
    EXPECT_EQ(d.pass(), c.pause) << c.answer << " after " << c.takes.count() << " ms";
  }
}

TEST(PollLoopTest, TheQuickAnswerPauseIsScaledLikeTheOthers) {
  DeliveryRig d(Delays::scaled(0.25));
  d.answerTakes = 0ms;
  d.answer(200, "{}");
  d.answer(500, "{}");
  EXPECT_EQ(d.pass(), 250ms);
  EXPECT_EQ(d.pass(), 750ms);
}

// A server that sends the same message at once, every time, without moving the watermark:
// one notification, one unread, and one poll a second.
TEST(PollLoopTest, AMessageSentAgainIsNotifiedAndCountedOnce) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  d.answerTakes = 300ms;
  for (int i = 0; i < 5; ++i) d.answer(200, R"({"msgs":[{"id":11,"room":"family"}]})");
  d.answer(200, R"({"msgs":[{"id":11,"room":"family"},{"id":12,"room":"family"}]})");
  std::vector<std::chrono::milliseconds> pauses;
  for (int i = 0; i < 6; ++i) pauses.push_back(d.pass());
  EXPECT_EQ(d.postedIds(), (std::vector<std::string>{"m11", "m12"}));
  EXPECT_EQ(d.host.unread, 2);
  // The first and the last carry news: the rest of their second; the repeats are nothing.
  EXPECT_EQ(pauses,
            (std::vector<std::chrono::milliseconds>{700ms, 1000ms, 1000ms, 1000ms, 1000ms, 700ms}));
  EXPECT_EQ(d.defaults.values["last"], "10");
}

// Handled once, shown or not: a message that arrived while the user looked stays handled when
// the window goes away and the server sends it again.
TEST(PollLoopTest, AMessageSeenWhileTheUserLookedIsNotNotifiedLater) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  d.host.looking = true;
  d.answer(200, R"({"msgs":[{"id":11,"room":"family"}]})");
  d.pass();
  d.host.looking = false;
  d.answer(200, R"({"msgs":[{"id":11,"room":"family"},{"id":12,"room":"work"}]})");
  d.pass();
  EXPECT_EQ(d.postedIds(), std::vector<std::string>{"m12"});
  EXPECT_EQ(d.host.unread, 1);
}

// The service sends a message again with another text when it was edited: its notification,
// while shown, says the new text in place, silently and without another count; the same text
// again changes nothing, and a notification no longer shown stays away.
TEST(PollLoopTest, AnEditedMessageUpdatesItsShownNotificationOnly) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  d.answerTakes = 300ms;
  auto with = [](const std::string& text) {
    return R"({"msgs":[{"id":11,"room":"family","name":"엄마","ding":1,"text":")" + text +
           R"("}]})";
  };
  d.answer(200, with("밥 먹었니?"));
  d.answer(200, with("밥은 먹었니?"));
  d.answer(200, with("밥은 먹었니?"));
  std::vector<std::chrono::milliseconds> pauses{d.pass(), d.pass(), d.pass()};
  ASSERT_EQ(d.notifications.posted.size(), 2u);
  const auto& first = d.notifications.posted[0];
  const auto& edited = d.notifications.posted[1];
  EXPECT_EQ(first.body, "밥 먹었니?");
  EXPECT_EQ(first.sound, NotificationSound::Default);
  EXPECT_EQ(edited.identifier, first.identifier);  // the same notification, replaced
  EXPECT_EQ(edited.body, "밥은 먹었니?");
  EXPECT_EQ(edited.sound, NotificationSound::Silent);
  EXPECT_EQ(d.notifications.delivered.size(), 1u);
  EXPECT_EQ(d.host.unread, 1);
  // An edit is news, paced as such; the same text again is nothing.
  EXPECT_EQ(pauses, (std::vector<std::chrono::milliseconds>{700ms, 700ms, 1000ms}));

  // Read on another device: withdrawn. An edit after that shows nothing again.
  d.answer(200, R"({"rd":{"family":11}})");
  d.pass();
  ASSERT_TRUE(d.notifications.delivered.empty());
  d.answer(200, with("밥 먹었어?"));
  d.pass();
  EXPECT_EQ(d.notifications.posted.size(), 2u);
  EXPECT_EQ(d.host.unread, 0);
}

// A message delivered while the user looked never showed: edited later, it shows nothing.
TEST(PollLoopTest, AnEditOfAMessageThatNeverShowedShowsNothing) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  d.host.looking = true;
  d.answer(200, R"({"msgs":[{"id":11,"room":"family","text":"안녕"}]})");
  d.pass();
  d.host.looking = false;
  d.answer(200, R"({"msgs":[{"id":11,"room":"family","text":"안녕하세요"}]})");
  d.pass();
  EXPECT_TRUE(d.notifications.posted.empty());
  EXPECT_EQ(d.host.unread, 0);
}

TEST(PollLoopTest, WatermarksAreExact64BitIds) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  d.answer(200, R"({"max":1e19,"msgs":[{"id":11}]})");
  d.pass();
  EXPECT_EQ(d.defaults.values["last"], "10");
  EXPECT_EQ(d.postedIds(), std::vector<std::string>{"m11"});  // the answer's messages still go

  // Ids past 2^53 are stored and sent back exactly, up to the largest 64-bit id.
  d.answer(200, R"({"max":9007199254740993})");
  d.pass();
  EXPECT_EQ(d.defaults.values["last"], "9007199254740993");
  d.answer(200, R"({"max":9223372036854775807})");
  d.pass();
  EXPECT_EQ(d.http.requests.back().url,
            "https://example.com/talk/api.php?a=wait&after=9007199254740993&cseen=0");
  d.answer(200, "{}");
  d.pass();
  EXPECT_EQ(d.http.requests.back().url,
            "https://example.com/talk/api.php?a=wait&after=9223372036854775807&cseen=0");
}

// A hostile answer must fail the pass, not the app: it would come again on every launch.
TEST(PollLoopTest, DeeplyNestedAnswersFailThePassAndDeliveryGoesOn) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
  std::string deep;
  for (int i = 0; i < 100'000; ++i) deep += "[";
  for (int i = 0; i < 100'000; ++i) deep += "]";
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
    d.defaults.values["last"] = "10";
    d.answer(200, R"({"max":11,"msgs":[{"id":11,"room":"r"}]})");
    d.pass();
    EXPECT_EQ(d.notifications.posted.size(), looking ? 0u : 1u);
    EXPECT_EQ(d.host.unread, looking ? 0 : 1);
  }
}

// Muted, a message is counted but never shown, and a call still rings, silently; a quiet
// desktop gets both, without sound and without a call's urgency.
TEST(NotifyMsgTest, TheQuietStateDecidesWhatIsPostedAndHow) {
  struct Case {
    QuietState quiet;
    std::vector<std::string> posted;
    NotificationSound callSound;
    bool callUrgent;
  };
  for (const auto& c : {Case{{}, {"c7", "m11"}, NotificationSound::Critical, true},
                        Case{{.muted = true}, {"c7"}, NotificationSound::Silent, true},
                        Case{{.desktop = true}, {"c7", "m11"}, NotificationSound::Silent, false}}) {
    DeliveryRig d;
    d.host.quiet = c.quiet;
    d.defaults.values["last"] = "10";
    d.answer(200, R"({"max":11,"calls":[{"id":7}],"msgs":[{"id":11,"room":"r","ding":1}]})");
    d.pass();
    EXPECT_EQ(d.postedIds(), c.posted);
    EXPECT_EQ(d.host.unread, 1);
    EXPECT_EQ(d.host.attentionRequests, 1);
    ASSERT_FALSE(d.notifications.posted.empty());
    EXPECT_EQ(d.notifications.posted[0].sound, c.callSound);
    EXPECT_EQ(d.notifications.posted[0].urgent, c.callUrgent);
    if (c.posted.size() == 2) {
      EXPECT_EQ(d.notifications.posted[1].sound,
                c.quiet.desktop ? NotificationSound::Silent : NotificationSound::Default);
    }
  }
}

TEST(RingCallTest, EachCallAlertsOnceAndIsWithdrawnLater) {
  DeliveryRig d;
  d.defaults.values["last"] = "10";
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
  EXPECT_EQ(d.host.attentionRequests, 2);
  EXPECT_EQ(d.host.unread, 0);  // calls do not count as unread messages

  // 55 s later each call notification is withdrawn.
  ASSERT_EQ(d.queue.delayed.size(), 2u);
  EXPECT_EQ(d.queue.delayed[0].first, 55000ms);
  EXPECT_TRUE(d.notifications.removals.empty());
  d.queue.delayed[0].second();
  d.queue.delayed[1].second();
  EXPECT_EQ(d.notifications.removals, (std::vector<std::vector<std::string>>{{"c7"}, {"c5"}}));
}

TEST(RingCallTest, SeenWhileVisibleNeverAlertsAndBadIdsOnlyRaiseCseen) {
  DeliveryRig d;
  d.host.looking = true;
  d.answer(200, R"({"calls":[{"id":3}]})");
  d.pass();
  d.host.looking = false;
  d.answer(200, R"({"calls":[{"id":3},{"id":0},{"id":-4},{"kind":"video"}]})");
  d.pass();
  EXPECT_TRUE(d.notifications.posted.empty());
  EXPECT_EQ(d.host.attentionRequests, 0);
  d.answer(200, "{}");
  d.pass();
  EXPECT_EQ(d.http.requests.back().url, "https://example.com/talk/api.php?a=wait&after=0&cseen=3");
}

TEST(ClearRoomTest, WithdrawsUpToTheMarkAndLowersUnread) {
  DeliveryRig d;
  d.defaults.values["last"] = "99";
  d.answer(200, R"({"max":200,"msgs":[{"id":100,"room":"family"},{"id":150,"room":"family"},
                    {"id":200,"room":"family"},{"id":120,"room":"work"}],
                    "calls":[{"id":9,"room":"family"}]})");
  d.pass();
  EXPECT_EQ(d.host.unread, 4);

  d.answer(200, R"({"rd":{"family":150}})");
  d.pass();
  EXPECT_EQ(d.notifications.removals.back(), (std::vector<std::string>{"m100", "m150"}));
  EXPECT_EQ(d.host.unread, 2);  // m200 and m120 are left; the call does not count

  d.answer(200, R"({"rd":{"work":0}})");
  d.pass();
  EXPECT_EQ(d.host.unread, 1);

  // Clearing an empty room removes nothing.
  size_t removals = d.notifications.removals.size();
  d.answer(200, R"({"rd":{"nowhere":0}})");
  d.pass();
  EXPECT_EQ(d.notifications.removals.size(), removals);
  EXPECT_EQ(d.host.unread, 1);
}

// A second account's delivery: its own watermark, its notifications marked as its own, and its
// read marks finding only them.
TEST(AccountDeliveryTest, ASecondAccountsNotificationsAndWatermarkAreItsOwn) {
  DeliveryRig d({}, {"2", "last.2"});
  d.host.label = "회사";
  d.defaults.values["last"] = "500";  // the first account's
  d.defaults.values["last.2"] = "10";
  d.answer(200, R"({"max":11,"msgs":[{"id":11,"room":"family","name":"엄마","text":"안녕"}],
                    "calls":[{"id":4,"room":"family","cname":"팀장"}]})");
  d.pass();
  EXPECT_EQ(d.http.requests[0].url, "https://example.com/talk/api.php?a=wait&after=10&cseen=0");
  EXPECT_EQ(d.postedIds(), (std::vector<std::string>{"c4@2", "m11@2"}));
  const auto& call = d.notifications.posted[0];
  const auto& message = d.notifications.posted[1];
  EXPECT_EQ(call.title, "회사 · 팀장");
  EXPECT_EQ(message.title, "회사 · 엄마");
  EXPECT_EQ(message.body, "안녕");
  EXPECT_EQ(message.thread, "family@2");
  EXPECT_EQ(message.userInfo, (UserInfo{{"room", std::string("family")},
                                        {"mid", int64_t{11}},
                                        {"account", std::string("2")}}));
  EXPECT_EQ(call.userInfo.at("account"), UserInfoValue(std::string("2")));
  EXPECT_EQ(d.defaults.values["last.2"], "11");
  EXPECT_EQ(d.defaults.values["last"], "500");
  EXPECT_EQ(d.host.unread, 1);

  // The call is withdrawn under its own identifier.
  ASSERT_EQ(d.queue.delayed.size(), 1u);
  d.queue.delayed[0].second();
  EXPECT_EQ(d.notifications.removals.back(), std::vector<std::string>{"c4@2"});

  // The first account's notification of the same room and id stays through this one's mark.
  d.notifications.post(messageNotification(Json::parse(R"({"id":11,"room":"family"})")));
  d.answer(200, R"({"max":11,"rd":{"family":0}})");
  d.pass();
  EXPECT_EQ(d.notifications.removals.back(), std::vector<std::string>{"m11@2"});
  ASSERT_EQ(d.notifications.delivered.size(), 1u);
  EXPECT_EQ(d.notifications.delivered[0].identifier, "m11");
  EXPECT_EQ(d.host.unread, 0);  // the first account's message is not this one's to count
}

// Stopped while a poll is out: its answer is neither notified nor stored, the loop ends after
// that pass, and nothing later reads the cookies, polls or touches the notifications.
TEST(AccountDeliveryTest, StopEndsTheLoopAndNothingMoreIsNotifiedOrStored) {
  DeliveryRig d({}, {"2", "last.2"});
  d.defaults.values["last.2"] = "10";
  d.answer(200, R"({"max":11,"msgs":[{"id":11,"room":"family"}]})");
  d.answer(200, R"({"max":13,"msgs":[{"id":12,"room":"family"},{"id":13,"room":"work"}],
                    "calls":[{"id":4}],"rd":{"family":0}})");
  d.loopThreads.endAfter = 5;  // a loop that did not end would be ended here
  int requests = 0;
  d.http.onRequest = [&](const HttpRequest&) {
    d.now += d.answerTakes;
    if (++requests == 2) d.delivery.stop();  // on the main thread, as the app stops it
  };
  d.delivery.start();
  ASSERT_EQ(d.loopThreads.started.size(), 1u);
  bool endedByItself = d.onPollThread([&] {
    try {
      d.loopThreads.started[0]();
    } catch (const LoopEnded&) {
      return false;
    }
    return true;
  });
  EXPECT_TRUE(endedByItself);
  EXPECT_EQ(d.http.requests.size(), 2u);
  EXPECT_EQ(d.postedIds(), std::vector<std::string>{"m11@2"});  // before the stop only
  EXPECT_EQ(d.defaults.values["last.2"], "11");
  EXPECT_EQ(d.host.unread, 1);
  EXPECT_EQ(d.host.attentionRequests, 0);
  EXPECT_TRUE(d.notifications.removals.empty());

  // A pass that still comes finds it stopped: no cookie read, no request.
  d.cookies.reads.push_back(d.cookies.cookies);  // taken by the next read, if one comes
  d.answer(200, R"({"max":14,"msgs":[{"id":14}]})");
  d.pass();
  EXPECT_EQ(d.cookies.reads.size(), 1u);
  EXPECT_EQ(d.http.requests.size(), 2u);
  EXPECT_EQ(d.defaults.values["last.2"], "11");
  EXPECT_EQ(d.postedIds(), std::vector<std::string>{"m11@2"});
}

// The poll thread blocks in get until the main thread answers: on the main thread it would wait
// for itself, so such a call stops the process at once instead of hanging.
TEST(ThreadRuleDeathTest, GetAndThePollThreadsWorkRefuseTheMainThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DeliveryRig d;
  EXPECT_DEATH(d.delivery.get("https://example.com/talk/api.php"), "get must not run on the main");
  EXPECT_DEATH(d.delivery.ringCall(Json::parse(R"({"id":3})")),
               "ringCall must not run on the main thread");
  EXPECT_DEATH(d.delivery.pollPass(d.failures), "must not run on the main thread");
}

// cseen, rung, the notified ids and "last" have one owner: a second thread that runs a pass would
// race with it.
TEST(ThreadRuleDeathTest, ThePollThreadsStateBelongsToTheFirstThreadThatPolls) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  DeliveryRig d;
  d.answer(200, R"({"max":5,"calls":[{"id":2}]})");
  d.answer(200, R"({"max":6})");
  d.pass();
  d.pass();  // the same poll thread again
  EXPECT_EQ(d.http.requests.back().url, "https://example.com/talk/api.php?a=wait&after=5&cseen=2");
  auto elsewhere = [&](auto body) {
    return d.queue.offMain([&] {  // a thread of its own, neither main nor the poll thread
      body();
      return true;
    });
  };
  EXPECT_DEATH(elsewhere([&] { d.delivery.pollPass(d.failures); }),
               "pollPass must run on the poll thread");
  EXPECT_DEATH(elsewhere([&] { d.delivery.ringCall(Json::parse(R"({"id":3})")); }),
               "ringCall must run on the poll thread");
}

// One hop to ask (cookies and the request) and one to apply the whole answer, however much it
// brings; the call withdrawals are timers, not hops.
TEST(HopTest, APassCrossesToTheMainThreadTwice) {
  struct Case {
    int messages;
    bool callsAndMarks;
    bool looking;
    int hops;
    int timers;
  };
  const Case cases[] = {
      {0, true, false, 2, 2},
      {1, true, false, 2, 2},
      {50, true, false, 2, 2},
      {50, true, true, 2, 0},
      {1, false, false, 2, 0},
      {0, false, false, 1, 0},  // nothing for the main thread: no second hop
  };
  for (const auto& c : cases) {
    DeliveryRig d;
    d.defaults.values["last"] = "10";
    d.host.looking = c.looking;
    Json answer = {{"max", 10 + c.messages}, {"msgs", Json::array()}};
    for (int i = 1; i <= c.messages; ++i)
      answer["msgs"].push_back({{"id", 10 + i}, {"room", "family"}});
    if (c.callsAndMarks) {
      answer["calls"] = Json::parse(R"([{"id":1,"room":"family"},{"id":2}])");
      answer["rd"] = Json::parse(R"({"family":11,"work":0})");
    }
    d.answer(200, answer.dump());
    d.pass();
    SCOPED_TRACE(answer.dump().substr(0, 200));
    EXPECT_EQ(d.counted.hops, c.hops);
    EXPECT_EQ(d.counted.timers, c.timers);
    // And the pass did everything it was asked.
    size_t alerts = c.looking ? 0 : c.messages + (c.callsAndMarks ? 2 : 0);
    EXPECT_EQ(d.notifications.posted.size(), alerts);
    int64_t left = c.looking ? 0 : c.messages - (c.callsAndMarks && c.messages > 0 ? 1 : 0);
    EXPECT_EQ(d.host.unread, left);
    EXPECT_EQ(d.defaults.values["last"], std::to_string(10 + c.messages));
  }
}

}  // namespace
}  // namespace nurisol
