#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_cookies.h"
#include "fakes/main_thread_only.h"
#include "platform/account_sessions.h"

namespace nurisol::fakes {

// One FakeCookies per account, made on first use; a removed account's store is kept (callers
// may still hold it) and emptied, and a later use of its id gets a new one.
class FakeAccountSessions : public AccountSessions, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  CookieStore& cookies(const std::string& account) override {
    check("cookies");
    return store(account);
  }
  void remove(const std::string& account, std::function<void()> done) override {
    check("remove");
    removed.push_back(account);
    auto it = stores.find(account);
    if (it != stores.end()) {
      it->second->cookies.clear();
      gone.push_back(std::move(it->second));
      stores.erase(it);
    }
    done();
  }
  // Callable before the main thread is known, for the platform's first account.
  FakeCookies& store(const std::string& account) {
    auto& slot = stores[account];
    if (!slot) slot = std::make_unique<FakeCookies>(queue);
    return *slot;
  }
  std::vector<std::string> removed;

 private:
  std::map<std::string, std::unique_ptr<FakeCookies>> stores;
  std::vector<std::unique_ptr<FakeCookies>> gone;
};

}  // namespace nurisol::fakes
