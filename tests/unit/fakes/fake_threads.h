#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/threads.h"

namespace nurisol::fakes {

// Keeps the bodies it is asked to start, for the test to run, and records pauses instead of
// sleeping; a pause on the main thread stops the process, as the platform's does.
class FakeThreads : public Threads {
 public:
  explicit FakeThreads(const MainQueue& queue) : queue(queue) {}
  void startDetached(std::function<void()> body) override { started.push_back(std::move(body)); }
  void sleepFor(std::chrono::milliseconds pause) override {
    requireOffMainThread(queue, "sleepFor");
    sleeps.push_back(pause);
  }
  std::vector<std::function<void()>> started;
  std::vector<std::chrono::milliseconds> sleeps;

 private:
  const MainQueue& queue;
};

}  // namespace nurisol::fakes
