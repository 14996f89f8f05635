#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nurisol {

struct Cookie {
  std::string name;
  std::string value;
  std::string domain;
};

// The web view's persistent cookie store: the page's login session lives here.
// Contract: call on the main thread; the completion runs once, on the main thread, with
// every stored cookie in the store's own order, or nullopt when the store could not be read.
// An empty list is what the store holds: the store makes sure the engine can answer first.
class CookieStore {
 public:
  virtual ~CookieStore() = default;
  virtual void getAllCookies(
      std::function<void(std::optional<std::vector<Cookie>>)> completion) = 0;
};

}  // namespace nurisol
