#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/tray.h"

namespace nurisol::fakes {

class FakeTray : public Tray, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void setUnread(int64_t count) override {
    check("setUnread");
    counts.push_back(count);
  }
  void setAttention(bool on) override {
    check("setAttention");
    attention.push_back(on);
  }
  void setHandlers(std::function<void()> onActivate, std::function<void()> onQuit) override {
    check("setHandlers");
    activate = std::move(onActivate);
    quit = std::move(onQuit);
  }
  std::vector<int64_t> counts;
  std::vector<bool> attention;
  std::function<void()> activate, quit;
};

}  // namespace nurisol::fakes
