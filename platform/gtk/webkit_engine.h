// WebKit's processes at rest while no page needs them: the network process ended (the web
// processes end with their views), every account's cookies kept by its cookie store meanwhile, and
// the engine's code and data that only this process still maps handed back to the kernel.
#pragma once

#include <functional>

#include "platform/engine.h"
#include "platform/gtk/network_process_watch.h"
#include "platform/gtk/webkit_account_sessions.h"
#include "platform/main_queue.h"

namespace nurisol::gtk {

class WebKitEngine : public Engine {
 public:
  // `tell` gives a new network process what the app told the old one.
  WebKitEngine(MainQueue& queue, NetworkProcessWatch& watch, WebKitAccountSessions& sessions,
               std::function<void()> tell)
      : queue(queue), watch(watch), sessions(sessions), tell(std::move(tell)) {}
  void release(std::function<void()> done) override;
  void revive(std::function<void()> done) override;

 private:
  MainQueue& queue;
  NetworkProcessWatch& watch;
  WebKitAccountSessions& sessions;
  std::function<void()> tell;
  void finishRelease(std::function<void()> done);
  // Each live session's store holds its cookies; `done` says whether all of them could.
  void holdCookies(std::function<void(bool)> done);
  void giveCookiesBack(std::function<void()> done);

  bool releasing = false;
  bool resting = false;
  std::function<void()> reviveWaiting;  // asked for while the release was under way
};

}  // namespace nurisol::gtk
