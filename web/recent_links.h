// Links activated a moment ago, kept until the engine asks about the navigation they start.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "base/clock.h"

namespace nurisol {

// The engine's navigation action does not say which frame it is for, nor whether a link had a
// download attribute, and a download does not say who started it. What a page said of its own
// link click, and what the engine said of a navigation, wait here for the engine's next
// question about the same address: a few seconds at most, a few at a time, none too long.
class RecentLinks {
 public:
  static constexpr std::chrono::seconds kKeptFor{5};
  static constexpr size_t kMostKept = 16;
  // Longer addresses than a link of a web page has are not kept.
  static constexpr size_t kLongestUrl = 4096;

  explicit RecentLinks(size_t longestUrl = kLongestUrl) : longestUrl(longestUrl) {}

  // Keeps `url` with what the caller notes of it (a user gesture led there, ...), unless it is
  // longer than this keeps; the oldest make way.
  void remember(const std::string& url, Clock::time_point now, bool note = false);
  // What was noted with the link remembered for `url`, which is forgotten then; nullopt when
  // none is remembered.
  std::optional<bool> take(const std::string& url, Clock::time_point now);
  // How many are kept now, expired ones included until the next remember or take.
  size_t kept() const { return links.size(); }

 private:
  struct Link {
    std::string url;
    Clock::time_point at;
    bool note;
  };
  void forgetExpired(Clock::time_point now);

  size_t longestUrl;
  std::deque<Link> links;  // oldest first
};

}  // namespace nurisol
