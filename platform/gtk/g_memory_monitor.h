// GIO's memory monitor: the low-memory monitor daemon on the system bus, or the portal's.
#pragma once

#include <gio/gio.h>

#include "platform/main_queue.h"
#include "platform/memory_monitor.h"

namespace nurisol::gtk {

class GMemoryMonitorWatch : public MemoryMonitor {
 public:
  explicit GMemoryMonitorWatch(MainQueue& queue);
  ~GMemoryMonitorWatch() override;
  GMemoryMonitorWatch(const GMemoryMonitorWatch&) = delete;
  GMemoryMonitorWatch& operator=(const GMemoryMonitorWatch&) = delete;
  void setLowMemoryHandler(std::function<void()> handler) override;

 private:
  static void onWarning(GMemoryMonitor*, GMemoryMonitorWarningLevel level, gpointer self);
  MainQueue& queue;
  GMemoryMonitor* monitor = nullptr;
  std::function<void()> handler;
};

}  // namespace nurisol::gtk
