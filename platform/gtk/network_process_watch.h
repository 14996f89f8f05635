// WebKit's network process: it makes every request of the pages and keeps their cookies. When it
// ends (the out-of-memory killer, a crash) the engine starts another on the next request, but
// says nothing, and the new one lacks what the app told the old one (a certificate allowed for
// the service's host); the pages' requests under way fail, and a page that does not ask again
// stays dead. WebKitGTK 2.50 and 2.54 have no signal for it, so the app watches the process.
#pragma once

#include <sys/types.h>
#include <webkit/webkit.h>

#include <functional>
#include <map>
#include <memory>

#include "platform/main_queue.h"

namespace nurisol::gtk {

// Asks the engine's network process a question (its cookie policy), which starts one if none
// runs; `done` runs on the main thread once it answered, with false when the question failed.
// The engine answers cookie reads with an empty list while no network process runs.
void startNetworkProcess(WebKitNetworkSession* session, std::function<void(bool)> done);

// Watches the network process of `session` from now on. Each time it ends, the engine is made to
// start another, and once that one runs (and is watched in turn) `ended` runs on the main
// thread: what is told the engine's network process from then on reaches the new one. Main
// thread only.
class NetworkProcessWatch {
 public:
  NetworkProcessWatch(WebKitNetworkSession* session, MainQueue& queue, std::function<void()> ended);
  ~NetworkProcessWatch();
  NetworkProcessWatch(const NetworkProcessWatch&) = delete;
  NetworkProcessWatch& operator=(const NetworkProcessWatch&) = delete;

  // Ends the network process on purpose, with no replacement, for an engine at rest; `done`
  // runs once it is gone.
  void rest(std::function<void()> done);
  // The engine is wanted again: a network process is started and watched, then `then` runs.
  void wake(std::function<void()> then);

 private:
  static gboolean onEnded(gint fd, GIOCondition, gpointer self);
  // Asks the engine until a network process answers and is found, then runs `then`.
  void findProcess(int triesLeft, std::function<void()> then);
  bool follow();

  WebKitNetworkSession* session;
  MainQueue& queue;
  std::function<void()> ended;
  struct Watched {
    int pidfd;
    guint source;
  };
  std::map<pid_t, Watched> watched;
  bool warned = false;
  bool resting = false;
  std::function<void()> restDone;  // until the processes ended on purpose are gone
  // Dropped with the watch: an answer of the engine that comes later finds it gone.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

}  // namespace nurisol::gtk
