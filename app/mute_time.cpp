#include "app/mute_time.h"

#include <algorithm>
#include <ctime>
#include <string>

namespace nurisol {
namespace {

std::tm localTime(WallClock::time_point when) {
  std::time_t seconds = WallClock::to_time_t(when);
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

// The local calendar day `days` after the one of `local`, at noon: no change of daylight
// saving time moves noon to another day.
std::tm dayAfter(std::tm local, int days) {
  local.tm_mday += days;
  local.tm_hour = 12;
  local.tm_min = 0;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  std::time_t normalized = std::mktime(&local);
  std::tm day{};
  localtime_r(&normalized, &day);
  return day;
}

bool sameDay(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

WallClock::time_point nextMorning(WallClock::time_point now) {
  std::tm morning = localTime(now);
  if (morning.tm_hour >= kMorningHour) morning.tm_mday += 1;
  morning.tm_hour = kMorningHour;
  morning.tm_min = 0;
  morning.tm_sec = 0;
  morning.tm_isdst = -1;  // whatever the zone says on that day
  return WallClock::from_time_t(std::mktime(&morning));
}

std::string clockText(const std::tm& local) {
  const char* half = local.tm_hour < 12 ? "오전" : "오후";
  int hour = local.tm_hour % 12 == 0 ? 12 : local.tm_hour % 12;
  std::string minutes = std::to_string(local.tm_min);
  if (minutes.size() < 2) minutes.insert(0, "0");
  return std::string(half) + " " + std::to_string(hour) + ":" + minutes;
}

}  // namespace

WallClock::time_point muteEndAfter(std::chrono::minutes length, WallClock::time_point now,
                                   double scale) {
  using Seconds = std::chrono::duration<double>;
  // Clamped after scaling too: a time scale above 1 must not push the end out of range.
  Seconds scaled = std::min(Seconds(std::min(length, kLongestMute)) * scale, Seconds(kLongestMute));
  return now + std::chrono::round<WallClock::duration>(scaled);
}

std::optional<WallClock::time_point> muteEnd(MuteChoice choice, WallClock::time_point now,
                                             double scale) {
  using std::chrono::hours;
  switch (choice) {
    case MuteChoice::Hour:
      return muteEndAfter(hours(1), now, scale);
    case MuteChoice::EightHours:
      return muteEndAfter(hours(8), now, scale);
    case MuteChoice::UntilMorning:
      return nextMorning(now);
    case MuteChoice::UntilTurnedOn:
      break;
  }
  return std::nullopt;
}

std::string mutedUntilText(std::optional<WallClock::time_point> end, WallClock::time_point now) {
  const std::string off = "알림 꺼짐";
  if (!end) return off;
  const std::tm today = localTime(now);
  const std::tm last = localTime(*end);
  std::string day;  // none on the same day
  if (sameDay(last, dayAfter(today, 1))) {
    day = "내일 ";
  } else if (!sameDay(last, today)) {
    day = std::to_string(last.tm_mon + 1) + "월 " + std::to_string(last.tm_mday) + "일 ";
    if (last.tm_year != today.tm_year) day = std::to_string(last.tm_year + 1900) + "년 " + day;
  }
  return off + " · " + day + clockText(last) + "까지";
}

}  // namespace nurisol
