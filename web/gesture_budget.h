// How much one user action may do: a click that runs a script can carry many actions, each
// reported with the gesture.
#pragma once

#include <optional>

#include "base/clock.h"
#include "web/throttle.h"

namespace nurisol {

// One allowed per gesture, and so many gestures a minute. Actions within `kSameGesture` of the
// last allowed one belong to the same user action.
class GestureBudget {
 public:
  static constexpr std::chrono::seconds kSameGesture{1};
  explicit GestureBudget(size_t perMinute) : gestures(perMinute) {}
  // True, and counted, for the first action of a new gesture within the minute's ceiling.
  bool allow(Clock::time_point now);

 private:
  Throttle gestures;
  std::optional<Clock::time_point> last;
};

}  // namespace nurisol
