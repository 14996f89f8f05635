// How often a page may act without the user: open windows, start other apps, save files.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace nurisol {

using Clock = std::chrono::steady_clock;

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
  void forget() { crashes.clear(); }

 private:
  std::deque<Clock::time_point> crashes;
};

}  // namespace nurisol
