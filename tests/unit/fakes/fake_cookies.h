#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "fakes/main_thread_only.h"
#include "platform/cookie_store.h"

namespace nurisol::fakes {

class FakeCookies : public CookieStore, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  // Answers from `reads` while there are any (nullopt: a read that failed), then `cookies`.
  void getAllCookies(std::function<void(std::optional<std::vector<Cookie>>)> completion) override {
    check("getAllCookies");
    if (reads.empty()) return completion(cookies);
    auto read = std::move(reads.front());
    reads.pop_front();
    completion(std::move(read));
  }
  std::vector<Cookie> cookies;
  std::deque<std::optional<std::vector<Cookie>>> reads;
};

}  // namespace nurisol::fakes
