// The clock the app times its intervals on: the poll's pacing, the page's budgets and crash
// counts, the page's update checks. Steady, so setting the wall clock moves none of them.
#pragma once

#include <chrono>
#include <functional>

namespace nurisol {

using Clock = std::chrono::steady_clock;

// How a component reads the clock: Clock::now, or a time a test moves on itself.
using ClockReader = std::function<Clock::time_point()>;

}  // namespace nurisol
