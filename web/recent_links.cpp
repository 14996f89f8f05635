#include "web/recent_links.h"

#include <algorithm>

namespace nurisol {

void RecentLinks::remember(const std::string& url, Clock::time_point now, bool userGesture) {
  if (links.size() == kMostKept) links.pop_front();
  links.push_back({url, now, userGesture});
}

std::optional<bool> RecentLinks::take(const std::string& url, Clock::time_point now) {
  while (!links.empty() && links.front().at + kKeptFor <= now) links.pop_front();
  auto it = std::find_if(links.begin(), links.end(), [&](const Link& l) { return l.url == url; });
  if (it == links.end()) return std::nullopt;
  bool gesture = it->userGesture;
  links.erase(it);
  return gesture;
}

}  // namespace nurisol
