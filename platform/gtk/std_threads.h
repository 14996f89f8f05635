// Background threads of the standard library.
#pragma once

#include "platform/threads.h"

namespace nurisol::gtk {

class StdThreads : public Threads {
 public:
  explicit StdThreads(MainQueue& queue) : queue(queue) {}
  void startDetached(std::function<void()> body) override;
  void sleepFor(std::chrono::milliseconds pause) override;

 private:
  MainQueue& queue;
};

}  // namespace nurisol::gtk
