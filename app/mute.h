// The app's own "알림 끄기": notifications of messages off, calls silent, for a while or until
// turned back on. The end is kept in the settings in wall-clock time, so a mute outlives a
// restart and a suspend cannot stretch it. Main thread only.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "app/mute_time.h"
#include "base/clock.h"
#include "base/config.h"
#include "platform/defaults.h"
#include "platform/main_queue.h"

namespace nurisol {

// The settings key: the end in seconds since the epoch, or "on" (until turned back on); absent
// or empty: not muted.
inline constexpr const char* kMuteUntilKey = "mute-until";
inline constexpr const char* kMuteUntilTurnedOn = "on";

class Mute {
 public:
  Mute(const Delays& delays, MainQueue& queue, Defaults& defaults,
       WallClockReader clock = WallClock::now);

  // Takes up the mute the settings hold: one that outlived a restart goes on, one already over
  // (or unreadable) is cleared. The change handler is not called for it.
  void start();

  bool muted() const { return muted(clock()); }
  bool muted(WallClock::time_point now) const;
  // What the menu and the tray say ("알림 꺼짐 · 오후 3:40까지"); nullopt when not muted.
  std::optional<std::string> mutedText() const;

  void set(MuteChoice choice);
  // As app.mute asks: > 0 that many minutes (scaled), 0 until turned back on, < 0 off.
  void setMinutes(int minutes);
  // "알림 켜기": the mute ends now.
  void turnOn();

  // Called after every change: a new mute, one turned on, one that ended by itself.
  void setChangeHandler(std::function<void()> handler);

 private:
  // Nothing set: not muted; a set value without a time: until turned back on.
  using End = std::optional<std::optional<WallClock::time_point>>;

  void apply(End next);
  void store();
  void watch();
  void check(unsigned watching);

  const Delays delays;
  MainQueue& queue;
  Defaults& defaults;
  WallClockReader clock;
  End end;
  std::function<void()> changed;
  // Each change starts a watch of its own; one that a later change overtook stops.
  unsigned generation = 0;
};

// The stored value read back: nullopt when it holds no mute (absent, empty, unreadable), else
// the end (nullopt inside: until turned back on).
std::optional<std::optional<WallClock::time_point>> parseMuteUntil(
    const std::optional<std::string>& stored);
// The value to store for a mute's end: whole seconds since the epoch, rounded up, or "on".
std::string muteUntilValue(std::optional<WallClock::time_point> end);

}  // namespace nurisol
