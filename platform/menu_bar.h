#pragma once

#include <functional>
#include <optional>
#include <string>

#include "web/menus.h"

namespace nurisol {

// The application's menu bar and its keyboard shortcuts.
// Contract: main thread only. `show` replaces the whole bar. Commands the platform knows
// itself (undo, redo, cut, copy, paste, select-all, hide, quit, minimize, close-window) it runs
// itself, edit commands on the focused web view or text field; every other command goes to the
// handler with the item's argument.
class MenuBarView {
 public:
  virtual ~MenuBarView() = default;
  virtual void show(const MenuBar& bar) = 0;
  virtual void setCommandHandler(
      std::function<void(const std::string& command, const std::optional<std::string>& argument)>
          handler) = 0;
};

}  // namespace nurisol
