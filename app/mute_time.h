// When the app's own mute ends, and how the menu and the tray say it. Local time: the zone of
// the process (TZ honoured).
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/clock.h"

namespace nurisol {

enum class MuteChoice { Hour, EightHours, UntilMorning, UntilTurnedOn };

// The hour of the morning "내일 아침까지" lasts until.
inline constexpr int kMorningHour = 8;

// The longest mute app.mute's minutes can ask for: a time far ahead stays a time (it would not
// fit the clock's range), and "다시 켤 때까지" is the way to mute for good.
inline constexpr std::chrono::minutes kLongestMute{366 * 24 * 60};

// The end of a mute that lasts `length` (> 0) from now, scaled by the tests' time scale; at
// most kLongestMute ahead.
WallClock::time_point muteEndAfter(std::chrono::minutes length, WallClock::time_point now,
                                   double scale);

// The wall-clock end of the choice, or nullopt: until turned back on. Hour and EightHours are
// scaled by `scale`; UntilMorning is the next 08:00 local time after now (never scaled), which
// a change to or from daylight saving time in between makes an hour longer or shorter.
std::optional<WallClock::time_point> muteEnd(MuteChoice choice, WallClock::time_point now,
                                             double scale);

// What the menu and the tray say while muted: "알림 꺼짐 · 오후 3:40까지" (the same local day),
// "알림 꺼짐 · 내일 오전 8:00까지" (the next day), "알림 꺼짐 · 12월 20일 오전 8:00까지" (later;
// the year in front when it is another year), "알림 꺼짐" (until turned back on). A 12-hour
// clock as Korean says it: 오전/오후, 12 for the hour after noon and after midnight.
std::string mutedUntilText(std::optional<WallClock::time_point> end, WallClock::time_point now);

}  // namespace nurisol
