/*
 * Stands in for the menu bar on the main thread: it keeps each bar shown as a history, but just
 * the latest commands and handler, which a test calls to act as the user picking one.
 */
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
  void setCommands(const std::vector<CommandAction>& given, CommandHandler h) override {
    check("setCommands");
    commands = given;
    handler = std::move(h);
  }
  std::vector<MenuBar> shown;
  std::vector<CommandAction> commands;
  CommandHandler handler;
};

}  // namespace nurisol::fakes
