#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/menu_bar.h"

namespace nurisol::fakes {

class FakeMenus : public MenuBarView, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  void show(const MenuBar& bar) override {
    check("show");
    shown.push_back(bar);
  }
  void setCommandHandler(
      std::function<void(const std::string&, const std::optional<std::string>&)> h) override {
    check("setCommandHandler");
    handler = std::move(h);
  }
  std::vector<MenuBar> shown;
  std::function<void(const std::string&, const std::optional<std::string>&)> handler;
};

}  // namespace nurisol::fakes
