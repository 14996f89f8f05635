#include "web/gesture_budget.h"

#include <gtest/gtest.h>

#include <chrono>

namespace nurisol {
namespace {

// One action per user gesture (those within a second are one), and so many gestures a minute.
TEST(GestureBudgetTest, OneActionPerGestureAndACeilingAMinute) {
  using std::chrono::milliseconds;
  struct Step {
    int atMs;
    bool allowed;
  };
  const Step steps[] = {
      {0, true},
      {0, false},
      {10, false},
      {999, false},
      {1000, true},
      {1500, false},
      {2500, true},
      {30000, false},  // a new gesture, past the ceiling of three a
                       // minute
      {59000, false},
      {60000, true},  // the first has left the minute
      {60001, false},
      {61000, true},
  };
  GestureBudget budget(3);
  Clock::time_point t0{};
  for (const auto& step : steps)
    EXPECT_EQ(budget.allow(t0 + milliseconds(step.atMs)), step.allowed) << step.atMs;
}

}  // namespace
}  // namespace nurisol
