#include "platform/gtk/g_memory_monitor.h"

namespace nurisol::gtk {

GMemoryMonitorWatch::GMemoryMonitorWatch(MainQueue& queue) : queue(queue) {
  requireMainThread(queue, "GMemoryMonitorWatch");
  monitor = g_memory_monitor_dup_default();
  if (monitor) g_signal_connect(monitor, "low-memory-warning", G_CALLBACK(onWarning), this);
}

GMemoryMonitorWatch::~GMemoryMonitorWatch() {
  if (!monitor) return;
  g_signal_handlers_disconnect_by_data(monitor, this);
  g_object_unref(monitor);
}

void GMemoryMonitorWatch::setLowMemoryHandler(std::function<void()> newHandler) {
  requireMainThread(queue, "setLowMemoryHandler");
  handler = std::move(newHandler);
}

// Every level counts: the lowest already means the system is reclaiming pages, and a released
// page costs the user nothing until the window is wanted again.
void GMemoryMonitorWatch::onWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel, gpointer self) {
  auto* me = static_cast<GMemoryMonitorWatch*>(self);
  if (me->handler) me->handler();
}

}  // namespace nurisol::gtk
