// Links activated a moment ago, kept until the engine asks about the navigation they start.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "web/clock.h"

namespace nurisol {

// The engine's navigation action does not say which frame it is for. What a frame said of its
// own link click, and which link clicks were left to their response, wait here for the
// engine's question about the same address: a few seconds at most, a few at a time.
class RecentLinks {
 public:
  static constexpr std::chrono::seconds kKeptFor{5};
  static constexpr size_t kMostKept = 16;

  void remember(const std::string& url, Clock::time_point now, bool userGesture = false);
  // Whether a user gesture led to the link remembered for `url`, which is forgotten then;
  // nullopt when none is remembered.
  std::optional<bool> take(const std::string& url, Clock::time_point now);

 private:
  struct Link {
    std::string url;
    Clock::time_point at;
    bool userGesture;
  };
  std::deque<Link> links;  // oldest first
};

}  // namespace nurisol
