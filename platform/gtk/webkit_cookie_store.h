// The cookies of the web views' network session.
#pragma once

#include <webkit/webkit.h>

#include "platform/cookie_store.h"

namespace nurisol::gtk {

class WebKitCookieStore : public CookieStore {
 public:
  explicit WebKitCookieStore(WebKitNetworkSession* session) : session(session) {}
  void getAllCookies(std::function<void(std::vector<Cookie>)> completion) override;

 private:
  WebKitNetworkSession* session;
};

}  // namespace nurisol::gtk
