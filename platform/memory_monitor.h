#pragma once

#include <functional>

namespace nurisol {

// The system's word that memory runs low.
// Contract: main thread only; the handler runs on the main thread. Without a monitor on this
// system nothing is ever reported.
class MemoryMonitor {
 public:
  virtual ~MemoryMonitor() = default;
  virtual void setLowMemoryHandler(std::function<void()> handler) = 0;
};

}  // namespace nurisol
