#pragma once

#include <chrono>
#include <functional>
#include <vector>

#include "platform/threads.h"

namespace nurisol::fakes {

class FakeThreads : public Threads {
 public:
  void startDetached(std::function<void()> body) override { started.push_back(std::move(body)); }
  void sleepFor(std::chrono::milliseconds pause) override { sleeps.push_back(pause); }
  std::vector<std::function<void()>> started;
  std::vector<std::chrono::milliseconds> sleeps;
};

}  // namespace nurisol::fakes
