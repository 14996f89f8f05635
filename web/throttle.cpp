#include "web/throttle.h"

namespace nurisol {
namespace {

constexpr std::chrono::minutes kWindow{1};

}  // namespace

bool Throttle::allow(Clock::time_point now) {
  forgetBefore(allowed, now - kWindow);
  if (allowed.size() >= perMinute) return false;
  allowed.push_back(now);
  return true;
}

}  // namespace nurisol
