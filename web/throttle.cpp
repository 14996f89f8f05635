#include "web/throttle.h"

namespace nurisol {
bool Throttle::allow(Clock::time_point now) {
  forgetBefore(allowed, now - kBudgetWindow);
  if (allowed.size() >= perMinute) return false;
  allowed.push_back(now);
  return true;
}

}  // namespace nurisol
