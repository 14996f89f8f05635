// The menu bar as data: the fixed menus and the ones the page defines. The platform draws it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "delivery/loose_json.h"

namespace nurisol {

struct MenuItem {
  enum Kind { Command, Separator, Info } kind = Command;
  std::string title;
  // What choosing it does: an AppDel command ("reload", "web-menu-run", ...) or one the
  // platform handles itself ("undo", "hide", "quit", "minimize", "close-window", ...).
  std::string command;
  std::optional<std::string> argument;  // a page entry's id
  std::string key;                      // one character with Ctrl; upper case adds Shift
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  bool operator==(const MenuItem&) const = default;
};

struct Menu {
  std::string title;
  std::vector<MenuItem> items;
  bool fromPage = false;
  bool operator==(const Menu&) const = default;
};

using MenuBar = std::vector<Menu>;

// The application, edit, view and window menus.
MenuBar mainMenuBar(const std::string& NAME, const std::string& VER, bool loginOn);

// The page's menu definitions, each field falling back on its own when ill-typed.
std::vector<Menu> parsePageMenus(const std::vector<Json>& defs);

// Replaces the page menus in `bar`: the new ones go in at min(size, 2 + i).
void placePageMenus(MenuBar& bar, const std::vector<Menu>& pageMenus);

// The call into the page for a chosen entry. The id goes in as a string literal (single
// quotes removed), so no id can run anything but the page's own function.
std::string menuRunScript(const std::string& id);

}  // namespace nurisol
