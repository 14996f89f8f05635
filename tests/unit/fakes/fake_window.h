/*
 * Models being on screen as one flag, which present sets and hide clears. A hide is reported to
 * the events object only when it changes that flag, while a test sets minimized directly.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/window.h"

namespace nurisol::fakes {

class FakeWindow : public Window, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void present() override {
    check("present");
    visible = true;
    ++presents;
  }
  void hide() override {
    check("hide");
    // The flag is cleared before the callback, so a handler that asks isVisible gets false, and a
    // nested or repeated hide reports nothing more.
    bool wasVisible = std::exchange(visible, false);
    if (wasVisible && events) events->windowDidHide(*this);
  }
  bool isVisible() const override {
    check("isVisible");
    return visible;
  }
  bool isMinimized() const override {
    check("isMinimized");
    return minimized;
  }
  void setTitle(const std::string& title) override {
    check("setTitle");
    titles.push_back(title);
  }
  void setContent(WebView& view) override {
    check("setContent");
    content = &view;
  }
  std::vector<std::string> titles;
  WebView* content = nullptr;
  WindowSetup setup;
  WindowEvents* events = nullptr;
  bool visible = false;
  bool minimized = false;
  int presents = 0;
};

}  // namespace nurisol::fakes
