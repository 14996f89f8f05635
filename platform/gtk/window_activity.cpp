/*
 * Either property changing on a followed window rechecks all the application's windows, and the
 * handler runs only when the answer turns from inactive to active.
 */
#include "platform/gtk/window_activity.h"

namespace nurisol::gtk {

void WindowActivity::follow(GtkWindow* window) {
  g_signal_connect(window, "notify::is-active", G_CALLBACK(onWindowActiveChanged), this);
  g_signal_connect(window, "notify::visible", G_CALLBACK(onWindowActiveChanged), this);
}

bool WindowActivity::isActive() const {
  requireMainThread(queue, "isActive");
  for (GList* w = gtk_application_get_windows(app); w; w = w->next)
    if (gtk_widget_get_visible(GTK_WIDGET(w->data)) && gtk_window_is_active(GTK_WINDOW(w->data)))
      return true;
  return false;
}

void WindowActivity::setHandler(std::function<void()> h) {
  requireMainThread(queue, "setActivationHandler");
  handler = std::move(h);
}

void WindowActivity::onWindowActiveChanged(GObject*, GParamSpec*, gpointer self) {
  auto* me = static_cast<WindowActivity*>(self);
  bool active = me->isActive();
  if (active && !me->wasActive && me->handler) me->handler();
  // Kept up to date even without a handler, so one set while the app is active first runs at the
  // next activation.
  me->wasActive = active;
}

}  // namespace nurisol::gtk
