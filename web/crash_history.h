// The crashes of one view's web process, and what becomes of its page after each.
#pragma once

#include <chrono>
#include <deque>

#include "base/clock.h"

namespace nurisol {

// What becomes of a page whose web process ended: load it again, at once or after a pause,
// or stop trying when it keeps failing.
struct CrashAnswer {
  enum Kind { Reload, GiveUp } kind = Reload;
  std::chrono::seconds after{0};
  bool operator==(const CrashAnswer&) const = default;
};

// The crashes of one view. Three within a minute stop the reloading.
class CrashHistory {
 public:
  CrashAnswer crashed(Clock::time_point now);

 private:
  std::deque<Clock::time_point> crashes;
};

}  // namespace nurisol
