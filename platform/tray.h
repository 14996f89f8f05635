#pragma once

#include <cstdint>
#include <functional>

namespace nurisol {

// The application's icon in the desktop's tray (system tray, status area, panel), which keeps
// the application in sight while its window is closed.
// Contract: main thread only, handlers included. A desktop without a tray ignores every call;
// a tray that starts later shows the item as it is at that moment. While there are unread
// messages or attention is requested the item asks for attention, with the unread count in
// its tooltip and menu; otherwise it is shown plainly. Its menu shows the main window and
// quits the application.
class Tray {
 public:
  virtual ~Tray() = default;
  virtual void setUnread(int64_t count) = 0;
  // A call rings: asks for attention until cleared, whatever the unread count.
  virtual void setAttention(bool on) = 0;
  // `activate`: the user clicked the item or chose to show the window. `quit`: the user chose
  // to quit from the item's menu.
  virtual void setHandlers(std::function<void()> activate, std::function<void()> quit) = 0;
};

}  // namespace nurisol
