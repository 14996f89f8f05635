#include "app/unread_count.h"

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

}  // namespace nurisol
