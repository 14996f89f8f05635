/*
 * Stores only the calls it grants, so refused attempts use up no budget.
 */
#include "web/throttle.h"

#include "web/budget_window.h"

namespace nurisol {
bool Throttle::allow(Clock::time_point now) {
  forgetBefore(allowed, now - kBudgetWindow);
  if (allowed.size() >= perMinute) return false;
  allowed.push_back(now);
  return true;
}

}  // namespace nurisol
