// The tray item's menu and tooltip as data: its own entries (show the window, the unread count,
// quit) around the ones the application gives as menu bar items.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/dbus_menu_entry.h"
#include "platform/menu_bar.h"

namespace nurisol {

enum TrayMenuId : int32_t {
  kTrayShowWindow = 1,
  kTrayUnreadLine = 2,
  kTraySeparator = 3,
  kTrayQuit = 4,
  kTrayGivenSeparator = 5,  // after the given entries, before quit
};
// The given entries are numbered from here on; the tray's own stay below.
inline constexpr int32_t kTrayFirstGivenId = 100;

struct TrayMenu {
  std::vector<DBusMenuEntry> entries;
  std::map<int32_t, MenuItem> commands;  // the given entries that run a command, by id
  int32_t nextId = kTrayFirstGivenId;    // one past the last id of a given entry
};

// The menu: show the window, the unread count while there is one, the given entries between
// separators, quit. The given entries are numbered in the order shown from `firstId`.
TrayMenu trayMenu(const std::string& name, int64_t unread, const std::vector<MenuItem>& given,
                  int32_t firstId);

// Where the ids of new given entries start, after those of the entries they replace: a click
// sent for an entry no longer shown names no entry instead of the one shown in its place. Starts
// over long before the ids would run out.
int32_t nextGivenId(int32_t previousNext);

// A label as dbusmenu hosts show it: they take an underscore for a mnemonic, and two for one.
std::string dbusMenuLabel(const std::string& text);

std::string unreadText(int64_t unread);

// The tooltip's text: the unread count and whether notifications are off, a line each.
std::string trayToolTipText(int64_t unread, const std::optional<std::string>& muted);

}  // namespace nurisol
