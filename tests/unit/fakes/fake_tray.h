/*
 * Logs each tray update in call order instead of drawing it, so a test can compare the whole
 * sequence, repeats included, and not just the final state. The two handlers are kept, not called:
 * a test acts as the user by invoking them.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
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
  void setMenuEntries(std::vector<MenuItem> given) override {
    check("setMenuEntries");
    entries.push_back(std::move(given));
  }
  void setMuted(std::optional<std::string> text) override {
    check("setMuted");
    // A call without a text still adds an entry, which sets it apart from no call at all.
    muted.push_back(std::move(text));
  }
  std::vector<int64_t> counts;
  std::vector<bool> attention;
  std::vector<std::vector<MenuItem>> entries;     // each call's entries, in order
  std::vector<std::optional<std::string>> muted;  // each call's text, in order
  std::function<void()> activate, quit;
};

}  // namespace nurisol::fakes
