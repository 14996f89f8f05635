#pragma once

namespace nurisol {

// The desktop's notification service.
// Contract: main thread only; nothing here blocks, and a missing notification service is not
// an error (requests are simply not shown).
class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  // Asks for permission to show alerts, sounds and badges. The answer is not reported:
  // posting goes on whatever the user chose.
  virtual void requestAuthorization() = 0;
};

}  // namespace nurisol
