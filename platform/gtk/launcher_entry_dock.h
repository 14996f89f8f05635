// The dock badge and attention over the LauncherEntry protocol.
#pragma once

#include <gtk/gtk.h>

#include "platform/dock.h"
#include "platform/main_queue.h"

namespace nurisol::gtk {

// The Unity LauncherEntry protocol, understood by KDE, Ubuntu's dock, Dash to Dock and Plank;
// attention also sets the X11 urgency hint of the application's windows.
class LauncherEntryDock : public Dock {
 public:
  LauncherEntryDock(GtkApplication* app, MainQueue& queue) : app(app), queue(queue) {}
  void setBadgeCount(int64_t count) override;
  void setAttention(bool on) override;

 private:
  GtkApplication* app;
  MainQueue& queue;
};

}  // namespace nurisol::gtk
