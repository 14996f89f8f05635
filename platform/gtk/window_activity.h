// Whether the application is active, followed over all its windows.
#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/main_queue.h"

namespace nurisol::gtk {

// Active: a window the user can see has the keyboard (a hidden window can keep reporting
// is-active). Main thread only.
class WindowActivity {
 public:
  WindowActivity(GtkApplication* app, MainQueue& queue) : app(app), queue(queue) {}
  WindowActivity(const WindowActivity&) = delete;
  WindowActivity& operator=(const WindowActivity&) = delete;

  // The window's activity and visibility count from now on.
  void follow(GtkWindow* window);
  bool isActive() const;
  // Called each time the application becomes active after it was not.
  void setHandler(std::function<void()> handler);

 private:
  static void onWindowActiveChanged(GObject* window, GParamSpec* pspec, gpointer self);

  GtkApplication* app;
  MainQueue& queue;
  std::function<void()> handler;
  bool wasActive = false;
};

}  // namespace nurisol::gtk
