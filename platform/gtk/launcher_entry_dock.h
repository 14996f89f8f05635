// The dock badge and attention over the LauncherEntry protocol.
#pragma once

#include <gtk/gtk.h>

#include <optional>
#include <string>

#include "platform/dock.h"
#include "platform/main_queue.h"
#include "platform/tray.h"

namespace nurisol::gtk {

// The Unity LauncherEntry protocol, understood by KDE, Ubuntu's dock, Dash to Dock and Plank;
// attention also sets the X11 urgency hint of the application's windows.
class LauncherEntryDock : public Dock {
 public:
  LauncherEntryDock(GtkApplication* app, MainQueue& queue) : app(app), queue(queue) {}
  void setBadgeCount(int64_t count) override;
  void requestCriticalAttention() override;
  // The application became active: the request is answered.
  void clearAttention();
  // The tray item shows the same attention; may be null.
  void setTray(Tray* item) { tray = item; }

 private:
  void setUrgent(bool urgent);
  GtkApplication* app;
  MainQueue& queue;
  Tray* tray = nullptr;
  bool urgent = false;
};

}  // namespace nurisol::gtk
