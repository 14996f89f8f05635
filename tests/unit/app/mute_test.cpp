#include "app/mute.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fakes/fake_defaults.h"
#include "fakes/fake_queue.h"
#include "time_zone.h"

namespace nurisol {
namespace {

using namespace std::chrono;

// 2026-05-04 14:00:00.250 in Seoul (05:00 UTC).
const WallClock::time_point kStart =
    time_point_cast<WallClock::duration>(sys_days(2026y / May / 4) + 5h + 250ms);

struct MuteHarness {
  explicit MuteHarness(double scale = 1.0) : delays(Delays::scaled(scale)) {}

  // The app as it starts: a new Mute on the same settings.
  Mute& restart() {
    mute = std::make_unique<Mute>(delays, queue, defaults, [this] { return now; });
    mute->setChangeHandler([this] { changes.push_back(mute->muted()); });
    mute->start();
    return *mute;
  }
  std::optional<std::string> stored() const { return defaults.get(kMuteUntilKey); }
  // Runs the timers due so far, as the event loop would once their delays passed.
  std::vector<milliseconds> runTimers() {
    std::vector<milliseconds> delays;
    auto due = std::move(queue.delayed);
    queue.delayed.clear();
    for (auto& [delay, work] : due) {
      delays.push_back(delay);
      work();
    }
    return delays;
  }

  Delays delays;
  fakes::FakeQueue queue;
  fakes::FakeDefaults defaults;
  WallClock::time_point now = kStart;
  std::unique_ptr<Mute> mute;
  std::vector<bool> changes;  // muted or not, at each change the handler heard of
};

std::string epochSeconds(WallClock::time_point when) {
  return std::to_string(duration_cast<seconds>(when.time_since_epoch()).count());
}

TEST(MuteTest, NotMutedWithoutAStoredMuteAndTheSettingsLeftAlone) {
  MuteHarness h;
  Mute& mute = h.restart();
  EXPECT_FALSE(mute.muted());
  EXPECT_EQ(mute.mutedText(), std::nullopt);
  EXPECT_TRUE(h.defaults.values.empty());
  EXPECT_TRUE(h.queue.delayed.empty());
}

// Each choice keeps its end in the settings, and a restart takes it up again.
TEST(MuteTest, AMuteIsStoredAndOutlivesARestart) {
  struct Case {
    MuteChoice choice;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      // Whole seconds, rounded up: the mute lasts at least as asked.
      {MuteChoice::Hour, epochSeconds(kStart + 1h + 1s)},
      {MuteChoice::EightHours, epochSeconds(kStart + 8h + 1s)},
      {MuteChoice::UntilTurnedOn, "on"},
  };
  for (const auto& c : cases) {
    MuteHarness h;
    h.restart().set(c.choice);
    EXPECT_EQ(h.stored(), c.stored);
    EXPECT_EQ(h.changes, std::vector<bool>{true});
    h.now += 30min;
    Mute& again = h.restart();
    EXPECT_TRUE(again.muted());
    EXPECT_EQ(h.stored(), c.stored);
    EXPECT_EQ(h.changes, std::vector<bool>{true}) << "a restart is no change";
  }
}

// A mute that ended while the app was not running is over, and its value goes.
TEST(MuteTest, AStoredEndAlreadyPastOrUnreadableIsNoMuteAndIsCleared) {
  const std::string cases[] = {epochSeconds(kStart - 1s),
                               epochSeconds(kStart),
                               "0",
                               "-1",  // before the epoch
                               "3600x",
                               "soon",
                               "99999999999999999999",
                               "9223372036854775807"};
  for (const auto& stored : cases) {
    MuteHarness h;
    h.defaults.values[kMuteUntilKey] = stored;
    Mute& mute = h.restart();
    EXPECT_FALSE(mute.muted()) << stored;
    EXPECT_EQ(h.stored(), "") << stored;
    EXPECT_TRUE(h.changes.empty()) << stored;
    EXPECT_TRUE(h.queue.delayed.empty()) << stored;
  }
  // The positive control: a second still to go is a mute.
  MuteHarness h;
  h.defaults.values[kMuteUntilKey] = epochSeconds(kStart + 1s);
  EXPECT_TRUE(h.restart().muted());
  EXPECT_EQ(h.stored(), epochSeconds(kStart + 1s));
}

// The end is read off the wall clock: a suspend that stopped the timers cannot stretch it.
TEST(MuteTest, MutedUntilTheWallClockPassesTheEnd) {
  MuteHarness h;
  Mute& mute = h.restart();
  mute.set(MuteChoice::Hour);
  const WallClock::time_point end = kStart + 1h + 750ms;  // whole seconds
  EXPECT_TRUE(mute.muted(end - 1ns));
  EXPECT_FALSE(mute.muted(end));
  h.now = end;
  EXPECT_FALSE(mute.muted());
  EXPECT_EQ(mute.mutedText(), std::nullopt);
}

// The check looks once a minute (scaled), and sooner when the end is sooner; it ends the mute
// at its time, clears the settings and says so once.
TEST(MuteTest, AMuteEndsByItselfAtItsTime) {
  for (double scale : {1.0, 0.001}) {
    MuteHarness h(scale);
    Mute& mute = h.restart();
    mute.setMinutes(3);
    const milliseconds minute = h.delays.pause(60000ms);
    const auto length = duration_cast<WallClock::duration>(minutes(3) * scale);
    const WallClock::time_point end = time_point_cast<WallClock::duration>(
        ceil<seconds>((kStart + length).time_since_epoch()) + WallClock::time_point());
    EXPECT_EQ(h.stored(), epochSeconds(end)) << scale;

    std::vector<milliseconds> looks;
    while (!h.queue.delayed.empty() && looks.size() < 100) {
      ASSERT_TRUE(mute.muted()) << scale;
      ASSERT_EQ(h.queue.delayed.size(), 1u) << "one check at a time";
      h.now += h.queue.delayed[0].first;
      auto ran = h.runTimers();
      looks.push_back(ran[0]);
    }
    EXPECT_FALSE(mute.muted()) << scale;
    EXPECT_GE(h.now, end) << scale;
    EXPECT_EQ(h.stored(), "") << scale;
    EXPECT_EQ(h.changes, (std::vector<bool>{true, false})) << scale;
    ASSERT_FALSE(looks.empty());
    for (auto look : looks) EXPECT_LE(look, minute) << scale;
    if (scale == 1.0) {
      // 3 min 0.75 s: three looks a minute apart, then the rest.
      EXPECT_EQ(looks, (std::vector<milliseconds>{minute, minute, minute, 750ms}));
    }
  }
}

// A suspend stops the queue's timers while the wall clock goes on: the first look after it
// ends a mute whose time passed meanwhile.
TEST(MuteTest, TheFirstLookAfterASuspendEndsAMuteThatPassed) {
  MuteHarness h;
  Mute& mute = h.restart();
  mute.set(MuteChoice::EightHours);
  ASSERT_EQ(h.queue.delayed.size(), 1u);
  EXPECT_EQ(h.queue.delayed[0].first, 60000ms);
  h.now += 10h;
  h.runTimers();
  EXPECT_FALSE(mute.muted());
  EXPECT_EQ(h.changes, (std::vector<bool>{true, false}));
  EXPECT_TRUE(h.queue.delayed.empty());
}

// The mute restored at start ends by itself too.
TEST(MuteTest, ARestoredMuteEndsByItself) {
  MuteHarness h;
  h.defaults.values[kMuteUntilKey] = epochSeconds(kStart + 90s);
  Mute& mute = h.restart();
  ASSERT_TRUE(mute.muted());
  for (int look = 0; look < 5 && !h.queue.delayed.empty(); ++look) {
    h.now += h.queue.delayed[0].first;
    h.runTimers();
  }
  EXPECT_FALSE(mute.muted());
  EXPECT_EQ(h.stored(), "");
  EXPECT_EQ(h.changes, std::vector<bool>{false});
}

// "알림 켜기", a new choice, app.mute: each replaces what was, and an earlier mute's check does
// not end the new one.
TEST(MuteTest, ALaterChangeReplacesTheMuteAndItsCheck) {
  MuteHarness h;
  Mute& mute = h.restart();
  mute.set(MuteChoice::Hour);
  mute.set(MuteChoice::EightHours);
  ASSERT_EQ(h.queue.delayed.size(), 2u);
  h.now += 1min;
  h.runTimers();  // the hour's check, overtaken, and the eight hours' one
  EXPECT_EQ(h.queue.delayed.size(), 1u) << "only the latest mute is looked after";
  mute.set(MuteChoice::UntilTurnedOn);
  EXPECT_EQ(h.stored(), "on");
  h.now += 10h;
  h.runTimers();  // the eight hours' check, overtaken
  EXPECT_TRUE(mute.muted());
  EXPECT_TRUE(h.queue.delayed.empty()) << "a mute without an end has nothing to look at";
  mute.turnOn();
  EXPECT_FALSE(mute.muted());
  EXPECT_EQ(h.stored(), "");
  EXPECT_EQ(h.changes, (std::vector<bool>{true, true, true, false}));
  // Turning on what is not muted changes nothing.
  mute.turnOn();
  EXPECT_EQ(h.changes, (std::vector<bool>{true, true, true, false}));
}

TEST(MuteTest, MinutesFromTheActionAsTheyAsk) {
  struct Case {
    int minutes;
    bool muted;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      {60, true, epochSeconds(kStart + 1h + 1s)},
      {1, true, epochSeconds(kStart + 1min + 1s)},
      {0, true, "on"},
      {-1, false, ""},
      {-30, false, ""},
  };
  for (const auto& c : cases) {
    MuteHarness h;
    Mute& mute = h.restart();
    mute.set(MuteChoice::EightHours);  // so that "off" has something to end
    mute.setMinutes(c.minutes);
    EXPECT_EQ(mute.muted(), c.muted) << c.minutes;
    EXPECT_EQ(h.stored(), c.stored) << c.minutes;
    EXPECT_EQ(h.changes, (std::vector<bool>{true, c.muted})) << c.minutes;
  }
  // The scale shortens the minutes as it does the menu's choices.
  MuteHarness scaled(0.01);
  scaled.restart().setMinutes(60);
  EXPECT_EQ(scaled.stored(), epochSeconds(kStart + 36s + 1s));
}

class SeoulMuteTest : public testing_support::ZoneTest {
 protected:
  SeoulMuteTest() : ZoneTest("Asia/Seoul") {}
};

TEST_F(SeoulMuteTest, TheTextSaysTheStoredEnd) {
  MuteHarness h;
  Mute& mute = h.restart();
  mute.set(MuteChoice::Hour);
  EXPECT_EQ(mute.mutedText(), "알림 꺼짐 · 오후 3:00까지");
  mute.set(MuteChoice::UntilMorning);
  EXPECT_EQ(mute.mutedText(), "알림 꺼짐 · 내일 오전 8:00까지");
  mute.set(MuteChoice::UntilTurnedOn);
  EXPECT_EQ(mute.mutedText(), "알림 꺼짐");
}

}  // namespace
}  // namespace nurisol
