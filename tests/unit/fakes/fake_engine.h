/*
 * Holds back the completions of engine releases and revivals so that a test can look at the state
 * in between, and keeps the low-memory handler for a test to call.
 */
#pragma once

#include <functional>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/engine.h"
#include "platform/memory_monitor.h"

namespace nurisol::fakes {

// The engine's processes: a release or a revival finishes when a test says.
class FakeEngine : public Engine, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void release(std::function<void()> done) override {
    check("release");
    ++releases;
    pending.push_back(std::move(done));
  }
  void revive(std::function<void()> done) override {
    check("revive");
    ++revivals;
    pending.push_back(std::move(done));
  }
  void finishAll() {
    // Moved out first: a completion may start another release or revival, which then waits for the
    // next `finishAll` and doesn't disturb this loop.
    auto now = std::move(pending);
    pending.clear();
    for (auto& done : now) done();
  }
  int releases = 0;
  int revivals = 0;
  std::vector<std::function<void()>> pending;
};

class FakeMemoryMonitor : public MemoryMonitor, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void setLowMemoryHandler(std::function<void()> handler) override {
    check("setLowMemoryHandler");
    lowMemory = std::move(handler);
  }
  std::function<void()> lowMemory;
};

}  // namespace nurisol::fakes
