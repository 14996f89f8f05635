/*
 * Turns the stored setting into a delay and moves a page from kept through asking to released,
 * heeding an answer only while a question is open.
 */
#include "web/page_release.h"

#include <cctype>
#include <cmath>

namespace nurisol {

std::optional<std::chrono::milliseconds> releaseDelay(const std::optional<std::string>& stored,
                                                      double scale) {
  long long minutes = kDefaultReleaseAfter.count();
  // Six digits at most keep stoll from throwing: "999999" is used, while "1000000" and "-5" give
  // 30.
  if (stored && !stored->empty() && stored->size() <= 6) {
    bool digits = true;
    for (char c : *stored) digits = digits && std::isdigit(static_cast<unsigned char>(c));
    if (digits) minutes = std::stoll(*stored);
  }
  if (minutes == 0) return std::nullopt;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::minutes(minutes));
  return std::chrono::milliseconds(std::llround(static_cast<double>(ms.count()) * scale));
}

bool PageRelease::shouldAsk(bool everyWindowHidden, const PageHolds& holds) {
  if (current != State::Kept || !everyWindowHidden || holds.any()) return false;
  current = State::Asking;
  return true;
}

// An answer arriving after revived() finds Kept and changes nothing.
void PageRelease::pageAnswered(bool mayGo) {
  if (current == State::Asking) current = mayGo ? State::Released : State::Kept;
}

void PageRelease::revived() { current = State::Kept; }

}  // namespace nurisol
