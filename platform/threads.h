#pragma once

#include <chrono>
#include <functional>

namespace nurisol {

// Background threads and their pauses.
// Contract: startDetached runs `body` on a new thread that nothing joins; sleepFor blocks
// the calling thread (never call it on the main thread).
class Threads {
 public:
  virtual ~Threads() = default;
  virtual void startDetached(std::function<void()> body) = 0;
  virtual void sleepFor(std::chrono::milliseconds pause) = 0;
};

}  // namespace nurisol
