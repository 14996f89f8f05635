// The cookies of the web views' network session.
#pragma once

#include <webkit/webkit.h>

#include "platform/cookie_store.h"
#include "platform/main_queue.h"

namespace nurisol::gtk {

class WebKitCookieStore : public CookieStore {
 public:
  WebKitCookieStore(WebKitNetworkSession* session, MainQueue& queue)
      : session(session), queue(queue) {}
  void getAllCookies(std::function<void(std::optional<std::vector<Cookie>>)> completion) override;

 private:
  WebKitNetworkSession* session;
  MainQueue& queue;
};

}  // namespace nurisol::gtk
