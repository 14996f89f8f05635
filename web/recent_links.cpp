/*
 * Holds a short queue of addresses, each entry handed out once, with expired ones dropped before
 * every remember or take.
 */
#include "web/recent_links.h"

#include <algorithm>

namespace nurisol {

void RecentLinks::remember(const std::string& url, Clock::time_point now, bool note) {
  forgetExpired(now);
  if (url.size() > longestUrl) return;
  if (links.size() == kMostKept) links.pop_front();
  links.push_back({url, now, note});
}

std::optional<bool> RecentLinks::take(const std::string& url, Clock::time_point now) {
  forgetExpired(now);
  // An address remembered twice has two entries; the older goes first.
  auto it = std::find_if(links.begin(), links.end(), [&](const Link& l) { return l.url == url; });
  if (it == links.end()) return std::nullopt;
  bool note = it->note;
  links.erase(it);
  return note;
}

// Stopping at the first fresh entry relies on times being remembered in order.
void RecentLinks::forgetExpired(Clock::time_point now) {
  while (!links.empty() && links.front().at + kKeptFor <= now) links.pop_front();
}

}  // namespace nurisol
