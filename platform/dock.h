#pragma once

#include <optional>
#include <string>

namespace nurisol {

// The application's dock or launcher icon.
// Contract: main thread only; a desktop without a dock ignores it.
class Dock {
 public:
  virtual ~Dock() = default;
  virtual void setBadgeLabel(const std::optional<std::string>& label) = 0;
  // Asks for the user's attention until the application is next activated.
  virtual void requestCriticalAttention() = 0;
};

}  // namespace nurisol
