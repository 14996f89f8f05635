// Every command of the application's menus, in one table: the menu bar, the actions the platform
// offers and their keys are all made from it, so no entry can name a command nobody runs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/menu_bar.h"

namespace nurisol {

inline constexpr const char* kMuteMenuTitle = "알림 끄기";
inline constexpr const char* kAccountMenuTitle = "계정";

// What the application itself does for a command; AppDel dispatches on it.
enum class AppCommand {
  CheckUpdate,
  ToggleLogin,
  Reload,
  InBrowser,
  ZoomIn,
  ZoomOut,
  ZoomReset,
  ShowMain,
  RunPageEntry,  // an entry of a menu the page defined; its id comes as the argument
  MuteForAnHour,
  MuteForEightHours,
  MuteUntilMorning,
  MuteUntilTurnedOn,
  Unmute,
  MuteMinutes,  // for other programs: the minutes come as the argument, 0 until on, -1 off
  ShowAccountAt,   // Ctrl+1…Ctrl+5 and the accounts' entries: the position is in the row's id
  ShowAccount,     // --account and other programs: the account's name (or id) is the argument
  AddAccount,      // the argument names it; an empty one asks for a name
  RenameAccount,   // the shown account; the argument is the new name, an empty one asks
  RemoveAccount,   // the account named (the shown one when empty), once the user confirms
};

// The menus of the bar, left to right; the page's own menus go in after the edit menu.
// MuteMenu: "알림 끄기" in the application menu and the tray, where the first of its rows is.
// AccountMenu: "계정" in the application menu and the tray, after "알림 끄기".
// NoMenu: an action for other programs only.
enum class MenuPlace {
  AppMenu,
  EditMenu,
  ViewMenu,
  WindowMenu,
  PageMenus,
  MuteMenu,
  AccountMenu,
  NoMenu
};

// How an entry shows and takes keys, beyond running its command.
enum MenuCommandFlag : unsigned {
  kStartsGroup = 1 << 0,  // a separator goes before it
  kCheckMark = 1 << 1,    // it shows the command's state as a check mark
  kAppFirst = 1 << 2,     // its key stays the app's even where the page would take it
  kWhileMuted = 1 << 3,   // shown only while notifications are off, the others only while on
  kWithAccounts = 1 << 4,  // shown only while there are two or more accounts
};

struct MenuCommand {
  std::string_view id;   // the action's name ("app.<id>"), also over D-Bus
  std::string_view key;  // one character with Ctrl, upper case adding Shift; "" for none
  std::variant<AppCommand, PlatformCommand> run;
  MenuPlace menu;
  unsigned flags;          // MenuCommandFlag
  std::string_view label;  // "{name}" stands for the application's name

  bool has(MenuCommandFlag flag) const { return (flags & flag) != 0; }
  bool runs(AppCommand command) const;
};

// The table, in the order the menus show the entries.
std::span<const MenuCommand> menuCommands();
// The row of `id`, if there is one.
const MenuCommand* findMenuCommand(std::string_view id);
// The row that runs `command`; every application command has one.
const MenuCommand& menuCommandFor(AppCommand command);
// The label as the menu shows it, with the application's name.
std::string menuLabel(const MenuCommand& command, const std::string& NAME);
// The actions the platform offers: one per row, run by the platform or by the application.
std::vector<CommandAction> commandActions();
// "알림 끄기" and its choices, or while muted (`mutedText` says until when) that line and
// "알림 켜기": for the application menu and the tray alike.
std::vector<MenuItem> muteEntries(const std::optional<std::string>& mutedText);

// An account as its menu entry shows it.
struct AccountLine {
  std::string label;
  int64_t unread = 0;
};
// "계정" and its entries, for the application menu and the tray alike: with two or more
// accounts one entry each (its unread count after its name, a check mark on the shown one, and
// Ctrl+1…Ctrl+5), then adding, renaming and removing; with one, only adding.
std::vector<MenuItem> accountEntries(const std::vector<AccountLine>& accounts, size_t shown);
// The position a ShowAccountAt row stands for ("account-2" → 1).
size_t accountPosition(std::string_view id);

}  // namespace nurisol
