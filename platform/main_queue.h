#pragma once

#include <chrono>
#include <functional>

namespace nurisol {

// The main thread's event loop.
// Contract: both calls may be made from any thread and return at once; the work later runs
// on the main thread, exactly once. Nothing is cancelled at quit: pending work just never runs.
class MainQueue {
 public:
  virtual ~MainQueue() = default;
  virtual void post(std::function<void()> work) = 0;
  virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
};

}  // namespace nurisol
