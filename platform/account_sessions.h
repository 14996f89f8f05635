#pragma once

#include <functional>
#include <string>

#include "platform/cookie_store.h"

namespace nurisol {

// Each account's own sign-in to the service: a network session of its own (cookies, cache, site
// storage) in the account's folders, which web views of that account use.
// Contract: main thread only; `done` runs once, on the main thread.
class AccountSessions {
 public:
  virtual ~AccountSessions() = default;
  // The account's cookie store, its session made on first use. The reference stays valid for
  // the life of the process, also after `remove`: a reader still holding it then finds no
  // cookies.
  virtual CookieStore& cookies(const std::string& account) = 0;
  // Deletes everything the account's session stored, on disk and in the engine; its views must
  // be gone. A later `cookies` of the same id starts a new, empty session.
  virtual void remove(const std::string& account, std::function<void()> done) = 0;
};

}  // namespace nurisol
