#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/menu_bar.h"

namespace nurisol {

// The application's icon in the desktop's tray (system tray, status area, panel), which keeps
// the application in sight while its window is closed.
// Contract: main thread only, handlers included. A desktop without a tray ignores every call;
// a tray that starts later shows the item as it is at that moment. While there are unread
// messages or attention is requested the item asks for attention, with the unread count in
// its tooltip and menu; otherwise it is shown plainly. Its menu shows the main window and
// quits the application, with the application's own entries between.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual void setUnread(int64_t count) = 0;
  // A call rings: asks for attention until cleared, whatever the unread count.
  virtual void setAttention(bool on) = 0;
  // `activate`: the user clicked the item or chose to show the window. `quit`: the user chose
  // to quit from the item's menu.
  virtual void setHandlers(std::function<void()> activate, std::function<void()> quit) = 0;
  // Entries of the application's own, as in the menu bar (submenus included): chosen in the
  // tray they run their commands as the menu bar does, through the MenuBarView's actions and
  // handler. Shown between the tray's entries to show the window and to quit.
  virtual void setMenuEntries(std::vector<MenuItem> entries) = 0;
  // Whether notifications are off: nullopt when they are on; otherwise the tooltip says `text`
  // ("알림 꺼짐 · 오후 3:40까지") and the item's icon shows that they are off.
  virtual void setMuted(std::optional<std::string> text) = 0;
};

}  // namespace nurisol
