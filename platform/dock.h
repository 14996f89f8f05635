#pragma once

#include <cstdint>

namespace nurisol {

// The application's dock or launcher icon.
// Contract: main thread only; a desktop without a dock ignores it.
class Dock {
 public:
  virtual ~Dock() = default;
  // The count on the icon; below 1, no badge at all.
  virtual void setBadgeCount(int64_t count) = 0;
  // Asks for the user's attention while on (a critical request: the icon stays marked until
  // turned off). When it ends is the application's to decide.
  virtual void setAttention(bool on) = 0;
};

}  // namespace nurisol
