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
};

}  // namespace nurisol
