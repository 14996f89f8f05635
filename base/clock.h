// The clock the app times its intervals on: the poll's pacing, the page's budgets and crash
// counts, the page's update checks. Steady, so setting the wall clock moves none of them.
#pragma once

#include <chrono>
#include <functional>

namespace nurisol {

using Clock = std::chrono::steady_clock;

// How a component reads the clock: Clock::now, or a time a test moves on itself.
using ClockReader = std::function<Clock::time_point()>;

// The calendar's clock, for what the user set to a time of day (the mute's end): it goes on
// through a suspend, where the steady clock's timers stop.
using WallClock = std::chrono::system_clock;
using WallClockReader = std::function<WallClock::time_point()>;

}  // namespace nurisol
