#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nurisol {

// The menu bar as data: the application draws it, the page adds menus of its own.
struct MenuItem {
  enum Kind { Command, Separator, Info } kind = Command;
  std::string title;
  // What choosing it does: an application command ("reload", "web-menu-run", ...) or one the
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

inline MenuItem commandItem(std::string title, std::string command, std::string key = "") {
  MenuItem item;
  item.title = std::move(title);
  item.command = std::move(command);
  item.key = std::move(key);
  return item;
}

inline MenuItem separatorItem() {
  MenuItem item;
  item.kind = MenuItem::Separator;
  return item;
}

// A line that only informs, such as the version.
inline MenuItem infoItem(std::string title) {
  MenuItem item;
  item.kind = MenuItem::Info;
  item.title = std::move(title);
  return item;
}

// What the platform does itself, on the focused web view or text field (the edit commands and
// find) or on the application and its active window.
enum class PlatformCommand {
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  Find,
  Hide,
  Quit,
  Minimize,
  CloseWindow,
};

// The application's menu bar and its keyboard shortcuts.
// Contract: main thread only. `show` shows the given bar, changing only what differs from the
// bar shown before (a check mark is an action's state; a changed menu is replaced alone).
// Commands the platform knows itself (undo, redo, cut, copy, paste, select-all, find, hide,
// quit, minimize, close-window) it runs itself, edit commands and find on the focused web view
// or text field; every other command goes to the handler with the item's argument. The page
// sees a key first: a shortcut runs only when the page did not take the key, except quit,
// close window and hide, which are always the app's.
class MenuBarView {
 public:
  virtual ~MenuBarView() = default;
  virtual void show(const MenuBar& bar) = 0;
  virtual void setCommandHandler(
      std::function<void(const std::string& command, const std::optional<std::string>& argument)>
          handler) = 0;
};

}  // namespace nurisol
