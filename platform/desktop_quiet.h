#pragma once

#include <functional>

namespace nurisol {

// Whether the desktop is set not to disturb: GNOME's "do not disturb", or a notification
// server that says it holds notifications back. Where the desktop says nothing, it is not quiet.
// Contract: main thread only; the handler runs on the main thread, once for each change.
class DesktopQuiet {
 public:
  virtual ~DesktopQuiet() = default;
  virtual bool quiet() const = 0;
  virtual void setChangeHandler(std::function<void(bool quiet)> handler) = 0;
};

}  // namespace nurisol
