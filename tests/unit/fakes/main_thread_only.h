#pragma once

#include "platform/main_queue.h"

namespace nurisol::fakes {

// A fake of a facility whose header says main thread only checks it as the platform does:
// every existing test then enforces the contract.
class MainThreadOnly {
 public:
  explicit MainThreadOnly(const MainQueue& queue) : queue(queue) {}

 protected:
  void check(const char* operation) const { requireMainThread(queue, operation); }
  const MainQueue& queue;
};

}  // namespace nurisol::fakes
