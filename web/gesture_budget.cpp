/*
 * Checks the one-second gap before the throttle, so repeats within a gesture use up none of the
 * minute's ceiling.
 */
#include "web/gesture_budget.h"

namespace nurisol {

bool GestureBudget::allow(Clock::time_point now) {
  if (last && now - *last < kSameGesture) return false;
  if (!gestures.allow(now)) return false;
  last = now;
  return true;
}

}  // namespace nurisol
