/*
 * Keeps recent crash times in order: crashes at 0, 10 and 20 seconds give an immediate reload, a
 * reload after 3 seconds, then GiveUp.
 */
#include "web/crash_history.h"

#include "web/budget_window.h"

namespace nurisol {
CrashAnswer CrashHistory::crashed(Clock::time_point now) {
  forgetBefore(crashes, now - kBudgetWindow);
  crashes.push_back(now);
  if (crashes.size() >= 3) return {CrashAnswer::GiveUp, {}};
  return {CrashAnswer::Reload, std::chrono::seconds(crashes.size() == 1 ? 0 : 3)};
}

}  // namespace nurisol
