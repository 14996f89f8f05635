// Every platform facility of the running application, and the application's own entry points
// that the platform calls.
#pragma once

#include "platform/account_sessions.h"
#include "platform/defaults.h"
#include "platform/desktop_quiet.h"
#include "platform/dock.h"
#include "platform/engine.h"
#include "platform/http_client.h"
#include "platform/main_queue.h"
#include "platform/memory_monitor.h"
#include "platform/menu_bar.h"
#include "platform/notification_center.h"
#include "platform/shell.h"
#include "platform/threads.h"
#include "platform/tray.h"
#include "platform/workspace.h"

namespace nurisol {

// The facilities the application talks to; they outlive it.
struct Platform {
  Shell& shell;
  MainQueue& queue;
  Defaults& defaults;
  AccountSessions& sessions;
  NotificationCenter& notifications;
  Dock& dock;
  Tray& tray;
  HttpClient& http;
  Threads& threads;
  MenuBarView& menus;
  Workspace& workspace;
  Engine& engine;
  MemoryMonitor& memory;
  DesktopQuiet& desktopQuiet;
};

// The application as the platform starts it, on the main thread.
class ApplicationEvents {
 public:
  virtual ~ApplicationEvents() = default;
  // The first launch: build the window and start the background work.
  virtual void applicationDidFinishLaunching() = 0;
  // A later launch of the same application: bring the window back.
  virtual void applicationShouldHandleReopen() = 0;
};

}  // namespace nurisol
