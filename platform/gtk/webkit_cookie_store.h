// The cookies of one account's network session.
#pragma once

#include <webkit/webkit.h>

#include <functional>
#include <vector>

#include "platform/cookie_store.h"
#include "platform/main_queue.h"

namespace nurisol::gtk {

class WebKitCookieStore : public CookieStore {
 public:
  WebKitCookieStore(WebKitNetworkSession* session, MainQueue& queue)
      : session(session), queue(queue) {}
  ~WebKitCookieStore() override;
  void getAllCookies(std::function<void(std::optional<std::vector<Cookie>>)> completion) override;

  // While the engine rests: takes a copy of every cookie (the session's own, which only its
  // network process holds, among them) and answers reads from it, in memory only. `done` says
  // whether the copy was taken; without one reads go on to the engine.
  void hold(std::function<void(bool)> done);
  // The engine runs again: gives it back every cookie of the copy, then reads it again.
  void giveBack(std::function<void()> done);
  // The account was removed: its session is no longer read, and every read answers no cookies.
  void retire();

 private:
  WebKitNetworkSession* session;
  MainQueue& queue;
  bool holding = false;
  bool retired = false;
  std::vector<SoupCookie*> held;
};

}  // namespace nurisol::gtk
