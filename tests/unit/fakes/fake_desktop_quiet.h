#pragma once

#include <functional>

#include "fakes/main_thread_only.h"
#include "platform/desktop_quiet.h"

namespace nurisol::fakes {

// The desktop's do-not-disturb as a test sets it: the handler hears each real change.
class FakeDesktopQuiet : public DesktopQuiet, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  bool quiet() const override {
    check("quiet");
    return state;
  }
  void setChangeHandler(std::function<void(bool quiet)> handler) override {
    check("setChangeHandler");
    changeHandler = std::move(handler);
  }
  // The user turned do-not-disturb on or off (on the main thread, as the desktop's word comes).
  void set(bool quiet) {
    check("set");
    if (quiet == state) return;
    state = quiet;
    if (changeHandler) changeHandler(quiet);
  }
  std::function<void(bool)> changeHandler;

 private:
  bool state = false;
};

}  // namespace nurisol::fakes
