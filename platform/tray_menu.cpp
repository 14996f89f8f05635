/*
 * Builds the tray's menu as a tree of entries plus a flat map from id to command. `entriesFor` and
 * `entryFor` call each other down through the submenus, sharing one id counter and one result. The
 * counter's end value stays in `nextId`, the kind of number `nextGivenId` takes to keep successive
 * menus' ids apart.
 */
#include "platform/tray_menu.h"

#include <limits>

namespace nurisol {
namespace {

// Half the range, so a menu starting just below it still has over a billion ids.
constexpr int32_t kIdsBeforeStartingOver = std::numeric_limits<int32_t>::max() / 2;

DBusMenuEntry entryFor(const MenuItem& item, int32_t& nextId, TrayMenu& menu);

std::vector<DBusMenuEntry> entriesFor(const std::vector<MenuItem>& items, int32_t& nextId,
                                      TrayMenu& menu) {
  std::vector<DBusMenuEntry> entries;
  for (const auto& item : items) entries.push_back(entryFor(item, nextId, menu));
  return entries;
}

// Numbered before its submenu's entries: ids follow the order shown.
DBusMenuEntry entryFor(const MenuItem& item, int32_t& nextId, TrayMenu& menu) {
  DBusMenuEntry entry;
  // Separators use up a number too.
  entry.id = nextId++;
  switch (item.kind) {
    case MenuItem::Separator:
      entry.separator = true;
      return entry;
    case MenuItem::Info:
      entry.enabled = false;
      break;
    case MenuItem::Submenu:
      entry.submenu = true;
      entry.enabled = item.enabled;
      entry.children = entriesFor(item.items, nextId, menu);
      break;
    case MenuItem::Command:
      entry.enabled = item.enabled;
      if (item.checkable) entry.checked = item.checked;
      // A disabled command gets an id but no place in the map, so looking up that id finds nothing
      // to run.
      if (item.enabled) menu.commands[entry.id] = item;
      break;
  }
  entry.label = dbusMenuLabel(item.title);
  return entry;
}

}  // namespace

TrayMenu trayMenu(const std::string& name, int64_t unread, const std::vector<MenuItem>& given,
                  int32_t firstId) {
  TrayMenu menu;
  menu.nextId = firstId;
  menu.entries.push_back({kTrayShowWindow, dbusMenuLabel(name + " 창 보이기")});
  if (unread > 0) menu.entries.push_back({kTrayUnreadLine, unreadText(unread), false});
  menu.entries.push_back({kTraySeparator, "", true, true});
  if (!given.empty()) {
    for (auto& entry : entriesFor(given, menu.nextId, menu))
      menu.entries.push_back(std::move(entry));
    menu.entries.push_back({kTrayGivenSeparator, "", true, true});
  }
  menu.entries.push_back({kTrayQuit, "끝내기 (알림도 멈춤)"});
  return menu;
}

int32_t nextGivenId(int32_t previousNext) {
  // From 100, three entries leave 103, where the next menu starts; 0 gives 100.
  return previousNext < kTrayFirstGivenId || previousNext > kIdsBeforeStartingOver
             ? kTrayFirstGivenId
             : previousNext;
}

std::string dbusMenuLabel(const std::string& text) {
  std::string label;
  for (char c : text) {
    label += c;
    // "a_b" becomes "a__b"; going by bytes is fine, as UTF-8 never uses this one inside a longer
    // character.
    if (c == '_') label += '_';
  }
  return label;
}

std::string unreadText(int64_t unread) {
  return unread > 0 ? "읽지 않은 메시지 " + std::to_string(unread) + "개" : "";
}

std::string trayToolTipText(int64_t unread, const std::optional<std::string>& muted) {
  std::string text = unreadText(unread);
  // The line break goes in only after an unread line, so a muted text alone starts the tooltip.
  if (muted && !muted->empty()) text += (text.empty() ? "" : "\n") + *muted;
  return text;
}

}  // namespace nurisol
