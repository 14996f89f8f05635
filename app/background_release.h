// The main page let go after every window stayed hidden a while (or at once when memory runs
// low), and brought back when the window is wanted: delivery never needed it, and the engine's
// processes hold most of the app's memory. Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/config.h"
#include "platform/defaults.h"
#include "platform/engine.h"
#include "platform/main_queue.h"
#include "platform/memory_monitor.h"
#include "platform/notification_center.h"
#include "platform/web_view.h"
#include "web/page_release.h"

namespace nurisol {

// What the release needs from the application.
class BackgroundReleaseHost {
 public:
  virtual ~BackgroundReleaseHost() = default;
  virtual bool everyWindowHidden() = 0;
  // What holds the page now, but for a ringing call (the release asks the notifications).
  virtual PageHolds pageHolds() = 0;
  // The main view, to ask and to save; null once released.
  virtual WebView* mainView() = 0;
  // The page may go: the main window and its view are dropped.
  virtual void dropMainPage() = 0;
};

struct BackgroundReleaseFacilities {
  MainQueue& queue;
  Defaults& defaults;
  NotificationCenter& notifications;
  Engine& engine;
  MemoryMonitor& memory;
};

// What a released page comes back with.
struct SavedPage {
  std::string address;
  std::string history;
};

class BackgroundRelease {
 public:
  BackgroundRelease(const Delays& delays, BackgroundReleaseFacilities facilities,
                    BackgroundReleaseHost& host);
  // Listens to the system's low-memory warnings from now on.
  void start();
  // Every window is hidden now: the delay runs from here.
  void windowsHidden();
  // A window shows: the delay is off.
  void windowShown();
  bool released() const { return page.released(); }
  // The page is wanted again. `ready` runs once the engine runs again, with what the page was.
  void revive(std::function<void(const SavedPage&)> ready);

 private:
  void tryRelease();
  void askPage(const PageHolds& holds);

  const Delays delays;
  BackgroundReleaseFacilities platform;
  BackgroundReleaseHost& host;
  PageRelease page;
  SavedPage saved;
  // Each hiding starts a delay of its own; one that a showing overtook does nothing.
  unsigned hidings = 0;
};

}  // namespace nurisol
