/*
 * Feeds made-up times to two limits over a sliding minute: Throttle, which refuses calls past its
 * ceiling, and CrashHistory, which answers repeated crashes more and more cautiously.
 */
#include "web/throttle.h"

#include <gtest/gtest.h>

#include <chrono>

#include "web/crash_history.h"

namespace nurisol {
namespace {

TEST(ThrottleTest, SoManyAMinuteThenAgainAsTheMinutePasses) {
  Throttle throttle(3);
  Clock::time_point t0{};
  using std::chrono::seconds;
  EXPECT_TRUE(throttle.allow(t0));
  EXPECT_TRUE(throttle.allow(t0 + seconds(10)));
  EXPECT_TRUE(throttle.allow(t0 + seconds(20)));
  EXPECT_FALSE(throttle.allow(t0 + seconds(30)));
  EXPECT_FALSE(throttle.allow(t0 + seconds(59)));
  // The refused calls at 30 and 59 seconds take no place, or this one would fail.
  EXPECT_TRUE(throttle.allow(t0 + seconds(60)));  // the first has left the minute
  EXPECT_FALSE(throttle.allow(t0 + seconds(61)));

  CrashHistory crashes;
  EXPECT_EQ(crashes.crashed(t0), (CrashAnswer{CrashAnswer::Reload, seconds(0)}));
  EXPECT_EQ(crashes.crashed(t0 + seconds(70)), (CrashAnswer{CrashAnswer::Reload, seconds(0)}));
  // Only the crash at 70 is within the minute, so the reload waits 3 seconds; the third, at 80,
  // ends it.
  EXPECT_EQ(crashes.crashed(t0 + seconds(75)), (CrashAnswer{CrashAnswer::Reload, seconds(3)}));
  EXPECT_EQ(crashes.crashed(t0 + seconds(80)).kind, CrashAnswer::GiveUp);
}

}  // namespace
}  // namespace nurisol
