#include "app/unread_count.h"

#include <limits>

#include "app/badge.h"

namespace nurisol {

UnreadCount::UnreadCount(MainQueue& queue, Dock& dock, Tray& tray)
    : queue(queue), dock(dock), tray(tray) {}

void UnreadCount::set(int64_t value) {
  requireMainThread(queue, "setUnread");
  unread = value;
  dock.setBadgeCount(badgeCount(unread));
  tray.setUnread(trayCount(unread));
}

void UnreadCount::add() { set(unread < std::numeric_limits<int64_t>::max() ? unread + 1 : unread); }

void UnreadCount::lowerTo(int64_t count) {
  if (count < unread) set(count);
}

}  // namespace nurisol
