// How often a page may act without the user: open windows, start other apps, save files.
#pragma once

#include <cstddef>
#include <deque>

#include "base/clock.h"

namespace nurisol {

// A budget of so many per minute.
class Throttle {
 public:
  explicit Throttle(size_t perMinute) : perMinute(perMinute) {}
  // True, and counted, when fewer than `perMinute` were allowed in the minute before `now`.
  bool allow(Clock::time_point now);

 private:
  size_t perMinute;
  std::deque<Clock::time_point> allowed;
};

}  // namespace nurisol
