// The unread count and what shows it: the dock badge and the tray item. Main thread only.
#pragma once

#include <cstdint>

#include "platform/dock.h"
#include "platform/main_queue.h"
#include "platform/tray.h"

namespace nurisol {

class UnreadCount {
 public:
  UnreadCount(MainQueue& queue, Dock& dock, Tray& tray);

  // Every assignment redraws the badge and the tray item, even when the value is unchanged.
  // The accounts count (see Account); this shows their sum.
  void set(int64_t value);

 private:
  MainQueue& queue;
  Dock& dock;
  Tray& tray;
  int64_t unread = 0;
};

}  // namespace nurisol
