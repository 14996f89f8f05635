#include "web/throttle.h"

namespace nurisol {
namespace {

constexpr std::chrono::minutes kWindow{1};

void forgetBefore(std::deque<Clock::time_point>& times, Clock::time_point limit) {
  while (!times.empty() && times.front() <= limit) times.pop_front();
}

}  // namespace

bool Throttle::allow(Clock::time_point now) {
  forgetBefore(allowed, now - kWindow);
  if (allowed.size() >= perMinute) return false;
  allowed.push_back(now);
  return true;
}

CrashAnswer CrashHistory::crashed(Clock::time_point now) {
  forgetBefore(crashes, now - kWindow);
  crashes.push_back(now);
  if (crashes.size() >= 3) return {CrashAnswer::GiveUp, {}};
  return {CrashAnswer::Reload, std::chrono::seconds(crashes.size() == 1 ? 0 : 3)};
}

}  // namespace nurisol
