// The span the page's budgets and the crash count look back over, and how they forget older
// events.
#pragma once

#include <chrono>
#include <deque>

#include "base/clock.h"

namespace nurisol {

inline constexpr std::chrono::minutes kBudgetWindow{1};

// Drops the times at or before `limit` from the front of `times`, which is in order.
inline void forgetBefore(std::deque<Clock::time_point>& times, Clock::time_point limit) {
  while (!times.empty() && times.front() <= limit) times.pop_front();
}

}  // namespace nurisol
