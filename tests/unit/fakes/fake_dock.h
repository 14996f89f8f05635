/*
 * Records the badge counts and attention changes sent to the dock, in call order and with repeats,
 * after checking that each call comes from the main thread.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/dock.h"

namespace nurisol::fakes {

class FakeDock : public Dock, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void setBadgeCount(int64_t count) override {
    check("setBadgeCount");
    counts.push_back(count);
  }
  void setAttention(bool on) override {
    check("setAttention");
    attention.push_back(on);
  }
  std::vector<int64_t> counts;
  std::vector<bool> attention;
};

}  // namespace nurisol::fakes
