#include "app/mute_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>

#include "time_zone.h"

namespace nurisol {
namespace {

using namespace std::chrono;
using testing_support::ZoneTest;

// An instant written in UTC, so the expectations do not lean on the local-time code under test.
WallClock::time_point utc(year_month_day day, hours h, minutes m = minutes(0),
                          seconds s = seconds(0)) {
  return time_point_cast<WallClock::duration>(sys_days(day) + h + m + s);
}

// Korean standard time is UTC+9 all year.
WallClock::time_point kst(year_month_day day, hours h, minutes m = minutes(0),
                          seconds s = seconds(0)) {
  return utc(day, h, m, s) - hours(9);
}

std::string at(WallClock::time_point when) {
  std::time_t t = WallClock::to_time_t(when);
  std::tm local{};
  localtime_r(&t, &local);
  char text[64];
  std::strftime(text, sizeof text, "%F %T %Z", &local);
  return text;
}

class SeoulTime : public ZoneTest {
 protected:
  SeoulTime() : ZoneTest("Asia/Seoul") {}
};

class BerlinTime : public ZoneTest {
 protected:
  BerlinTime() : ZoneTest("Europe/Berlin") {}
};

struct MorningCase {
  WallClock::time_point now;
  WallClock::time_point end;
};

void expectMornings(const MorningCase* begin, const MorningCase* end) {
  for (auto c = begin; c != end; ++c) {
    // The time scale shortens the fixed lengths only: the morning is a time of day.
    for (double scale : {1.0, 0.001}) {
      auto got = muteEnd(MuteChoice::UntilMorning, c->now, scale);
      ASSERT_TRUE(got) << at(c->now);
      EXPECT_EQ(*got, c->end) << "from " << at(c->now) << ": " << at(*got) << " instead of "
                              << at(c->end);
    }
  }
}

TEST_F(SeoulTime, UntilMorningIsTheNextEightOClock) {
  const MorningCase cases[] = {
      // Before 08:00: the same morning.
      {kst(2026y / May / 4, 7h, 30min), kst(2026y / May / 4, 8h)},
      {kst(2026y / May / 4, 7h, 59min, 59s), kst(2026y / May / 4, 8h)},
      {kst(2026y / May / 4, 0h, 10min), kst(2026y / May / 4, 8h)},
      // From 08:00 on: the next morning.
      {kst(2026y / May / 4, 8h), kst(2026y / May / 5, 8h)},
      {kst(2026y / May / 4, 15h, 40min), kst(2026y / May / 5, 8h)},
      {kst(2026y / May / 4, 23h, 59min, 59s), kst(2026y / May / 5, 8h)},
      // Across the end of a month and of a year.
      {kst(2026y / February / 28, 9h), kst(2026y / March / 1, 8h)},
      {kst(2026y / December / 31, 23h, 30min), kst(2027y / January / 1, 8h)},
  };
  expectMornings(std::begin(cases), std::end(cases));
}

// 2026-03-29 02:00 CET becomes 03:00 CEST, and 2026-10-25 03:00 CEST becomes 02:00 CET: a night
// across the change is an hour shorter or longer, and the end is still 08:00 on the clock.
TEST_F(BerlinTime, UntilMorningAcrossADaylightSavingChangeIsEightOnTheClock) {
  const MorningCase cases[] = {
      // 22:00 CET (21:00 UTC) to 08:00 CEST (06:00 UTC): 9 hours.
      {utc(2026y / March / 28, 21h), utc(2026y / March / 29, 6h)},
      // 01:30 CET, before the change the same night: 08:00 CEST.
      {utc(2026y / March / 29, 0h, 30min), utc(2026y / March / 29, 6h)},
      // 22:00 CEST (20:00 UTC) to 08:00 CET (07:00 UTC): 11 hours.
      {utc(2026y / October / 24, 20h), utc(2026y / October / 25, 7h)},
      // A winter evening, no change: 08:00 CET.
      {utc(2026y / January / 14, 21h), utc(2026y / January / 15, 7h)},
  };
  expectMornings(std::begin(cases), std::end(cases));
  auto spring = muteEnd(MuteChoice::UntilMorning, utc(2026y / March / 28, 21h), 1.0);
  ASSERT_TRUE(spring);
  EXPECT_EQ(*spring - utc(2026y / March / 28, 21h), 9h);
}

// The same instant has its morning where the user's zone says.
TEST_F(BerlinTime, TheMorningFollowsTheProcesssZone) {
  // 2026-05-04 06:30 UTC is 08:30 in Berlin (CEST): the next morning there, 15:30 in Seoul.
  auto got = muteEnd(MuteChoice::UntilMorning, utc(2026y / May / 4, 6h, 30min), 1.0);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, utc(2026y / May / 5, 6h));
}

TEST(MuteEndTest, FixedLengthsAreScaledAndUntilTurnedOnHasNoEnd) {
  const auto now = utc(2026y / May / 4, 6h, 30min);
  struct Case {
    MuteChoice choice;
    double scale;
    std::optional<WallClock::duration> length;
  };
  const Case cases[] = {
      {MuteChoice::Hour, 1.0, 1h},
      {MuteChoice::EightHours, 1.0, 8h},
      {MuteChoice::Hour, 0.001, 3600ms},
      {MuteChoice::EightHours, 0.001, 28800ms},
      {MuteChoice::UntilTurnedOn, 1.0, std::nullopt},
      {MuteChoice::UntilTurnedOn, 0.001, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = muteEnd(c.choice, now, c.scale);
    ASSERT_EQ(got.has_value(), c.length.has_value()) << static_cast<int>(c.choice);
    if (got) {
      EXPECT_EQ(*got - now, *c.length) << static_cast<int>(c.choice) << " " << c.scale;
    }
  }
}

// app.mute may ask for any number of minutes: a year at most, whatever the time scale.
TEST(MuteEndTest, MinutesAreScaledAndAYearAtMost) {
  const auto now = utc(2026y / May / 4, 6h, 30min);
  struct Case {
    minutes length;
    double scale;
    WallClock::duration after;
  };
  const Case cases[] = {
      {1min, 1.0, 1min},
      {90min, 1.0, 90min},
      {60min, 0.01, 36s},
      {kLongestMute, 1.0, kLongestMute},
      {minutes(2'147'483'647), 1.0, kLongestMute},
      {minutes(2'147'483'647), 0.5, kLongestMute / 2},
      {60min, 1e12, kLongestMute},
  };
  for (const auto& c : cases)
    EXPECT_EQ(muteEndAfter(c.length, now, c.scale) - now, c.after)
        << c.length.count() << " min × " << c.scale;
}

TEST_F(SeoulTime, TheTextSaysUntilWhenOnWhichDay) {
  struct Case {
    WallClock::time_point now;
    std::optional<WallClock::time_point> end;
    const char* text;
  };
  const Case cases[] = {
      {kst(2026y / December / 19, 14h), std::nullopt, "알림 꺼짐"},
      // The same day: the time alone, on a 12-hour clock with two-digit minutes.
      {kst(2026y / December / 19, 14h), kst(2026y / December / 19, 15h, 40min),
       "알림 꺼짐 · 오후 3:40까지"},
      {kst(2026y / December / 19, 8h), kst(2026y / December / 19, 9h, 7min),
       "알림 꺼짐 · 오전 9:07까지"},
      {kst(2026y / December / 19, 10h), kst(2026y / December / 19, 12h, 5min),
       "알림 꺼짐 · 오후 12:05까지"},
      {kst(2026y / December / 19, 0h, 1min), kst(2026y / December / 19, 0h, 5min),
       "알림 꺼짐 · 오전 12:05까지"},
      {kst(2026y / December / 19, 22h), kst(2026y / December / 19, 23h, 59min, 59s),
       "알림 꺼짐 · 오후 11:59까지"},
      // The next day: 내일.
      {kst(2026y / December / 19, 14h), kst(2026y / December / 20, 8h),
       "알림 꺼짐 · 내일 오전 8:00까지"},
      {kst(2026y / December / 19, 23h, 30min), kst(2026y / December / 20, 0h, 30min),
       "알림 꺼짐 · 내일 오전 12:30까지"},
      {kst(2026y / December / 31, 10h), kst(2027y / January / 1, 8h),
       "알림 꺼짐 · 내일 오전 8:00까지"},
      {kst(2026y / February / 28, 10h), kst(2026y / March / 1, 13h),
       "알림 꺼짐 · 내일 오후 1:00까지"},
      // Later: the date, and the year when it is another one.
      {kst(2026y / December / 18, 14h), kst(2026y / December / 20, 8h),
       "알림 꺼짐 · 12월 20일 오전 8:00까지"},
      {kst(2026y / December / 31, 10h), kst(2027y / January / 2, 18h, 45min),
       "알림 꺼짐 · 2027년 1월 2일 오후 6:45까지"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mutedUntilText(c.end, c.now), c.text) << "now " << at(c.now);
}

// A night across the change to summer time: the end is 8:00 on the next day's clock.
TEST_F(BerlinTime, TheTextSaysTheClockOfTheEndsDay) {
  const auto now = utc(2026y / March / 28, 21h);
  auto end = muteEnd(MuteChoice::UntilMorning, now, 1.0);
  EXPECT_EQ(mutedUntilText(end, now), "알림 꺼짐 · 내일 오전 8:00까지");
  // The day of the change back to winter time, UTC+1 from 01:00 UTC on: 23:00 that day, and
  // 00:30 the next.
  EXPECT_EQ(mutedUntilText(utc(2026y / October / 25, 22h), utc(2026y / October / 25, 21h, 30min)),
            "알림 꺼짐 · 오후 11:00까지");
  EXPECT_EQ(mutedUntilText(utc(2026y / October / 25, 23h, 30min), utc(2026y / October / 25, 21h)),
            "알림 꺼짐 · 내일 오전 12:30까지");
}

}  // namespace
}  // namespace nurisol
