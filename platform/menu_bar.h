#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nurisol {

// The menu bar as data: the application draws it, the page adds menus of its own.
struct MenuItem {
  enum Kind { Command, Separator, Info, Submenu } kind = Command;
  std::string title;
  // What choosing it does: the id of one of the commands given to the view.
  std::string command;
  std::optional<std::string> argument;  // a page entry's id
  std::string key;                      // one character with Ctrl; upper case adds Shift
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  std::vector<MenuItem> items;  // a submenu's entries: commands, separators and info lines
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

// An entry that opens a menu of its own.
inline MenuItem submenuItem(std::string title, std::vector<MenuItem> items) {
  MenuItem item;
  item.kind = MenuItem::Submenu;
  item.title = std::move(title);
  item.items = std::move(items);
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

// What an action is given when it runs. Text: the entry's argument (a page entry's id).
// Integer: an int32, so that other programs pass a number (`gapplication action ... 60`); the
// handler gets it as decimal text, and an entry names it the same way.
enum class ArgumentType { None, Text, Integer };

// A command as the platform offers it: an action that entries, keys and other programs run.
struct CommandAction {
  std::string id;                           // what entries name as their command
  std::optional<PlatformCommand> platform;  // the platform runs it; otherwise the handler does
  bool takesArgument = false;               // short for argumentType Text
  ArgumentType argumentType = ArgumentType::None;
  bool checkable = false;  // its state is the check mark of its entries
  bool appFirst = false;   // its key stays the app's even where the page would take it
  bool operator==(const CommandAction&) const = default;
};

inline ArgumentType argumentTypeOf(const CommandAction& action) {
  return action.takesArgument ? ArgumentType::Text : action.argumentType;
}

using CommandHandler =
    std::function<void(const std::string& command, const std::optional<std::string>& argument)>;

// The application's menu bar and its keyboard shortcuts.
// Contract: main thread only. `setCommands` comes once, before the first `show`: it says which
// commands there are, and each runs from then on, chosen in the bar, by its key or by another
// program; the platform runs its own, every other goes to the handler with the entry's
// argument. `show` shows the given bar, changing only what differs from the bar shown before (a
// check mark is an action's state; a changed menu is replaced alone). The page sees a key
// first: a shortcut runs only when the page did not take the key, except those of app-first
// commands (quit, close window, hide).
class MenuBarView {
 public:
  virtual ~MenuBarView() = default;
  virtual void setCommands(const std::vector<CommandAction>& commands, CommandHandler handler) = 0;
  virtual void show(const MenuBar& bar) = 0;
};

}  // namespace nurisol
