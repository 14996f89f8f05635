#include "app/mute.h"

#include <algorithm>
#include <utility>

namespace nurisol {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// How often a mute with an end looks at the wall clock: the queue's timers stop during a
// suspend, and the first look after it ends a mute whose time passed meanwhile.
constexpr milliseconds kCheckInterval{60000};

// The end as it is stored: whole seconds, rounded up (the mute lasts at least as asked).
WallClock::time_point wholeSeconds(WallClock::time_point end) {
  return WallClock::time_point(std::chrono::ceil<seconds>(end.time_since_epoch()));
}

}  // namespace

std::optional<std::optional<WallClock::time_point>> parseMuteUntil(
    const std::optional<std::string>& stored) {
  if (!stored || stored->empty()) return std::nullopt;
  if (*stored == kMuteUntilTurnedOn) return std::optional<WallClock::time_point>();
  std::optional<int64_t> since = parseDecimal(*stored);
  // A time the clock cannot hold is a broken value, not a mute for ever.
  const int64_t latest = std::chrono::duration_cast<seconds>(WallClock::duration::max()).count();
  if (!since || *since < 0 || *since > latest) return std::nullopt;
  return WallClock::time_point(seconds(*since));
}

std::string muteUntilValue(std::optional<WallClock::time_point> end) {
  if (!end) return kMuteUntilTurnedOn;
  return std::to_string(std::chrono::ceil<seconds>(end->time_since_epoch()).count());
}

Mute::Mute(const Delays& delays, MainQueue& queue, Defaults& defaults, WallClockReader clock)
    : delays(delays), queue(queue), defaults(defaults), clock(std::move(clock)) {}

void Mute::start() {
  requireMainThread(queue, "Mute::start");
  std::optional<std::string> stored = defaults.get(kMuteUntilKey);
  end = parseMuteUntil(stored);
  if (!muted()) {
    end.reset();
    // Only a value left over is written away: a start without a mute leaves the file alone.
    if (stored && !stored->empty()) store();
  }
  watch();
}

bool Mute::muted(WallClock::time_point now) const {
  requireMainThread(queue, "Mute::muted");
  return end && (!*end || now < **end);
}

std::optional<std::string> Mute::mutedText() const {
  WallClock::time_point now = clock();
  if (!muted(now)) return std::nullopt;
  return mutedUntilText(*end, now);
}

void Mute::set(MuteChoice choice) {
  requireMainThread(queue, "Mute::set");
  apply(muteEnd(choice, clock(), delays.scale));
}

void Mute::setMinutes(int minutes) {
  requireMainThread(queue, "Mute::setMinutes");
  if (minutes < 0) return turnOn();
  if (minutes == 0) return set(MuteChoice::UntilTurnedOn);
  apply(muteEndAfter(std::chrono::minutes(minutes), clock(), delays.scale));
}

void Mute::turnOn() {
  requireMainThread(queue, "Mute::turnOn");
  if (!end) return;
  apply(std::nullopt);
}

void Mute::setChangeHandler(std::function<void()> handler) { changed = std::move(handler); }

void Mute::apply(End next) {
  if (next && *next) next = wholeSeconds(**next);
  end = next;
  store();
  watch();
  if (changed) changed();
}

void Mute::store() { defaults.set(kMuteUntilKey, end ? muteUntilValue(*end) : std::string()); }

void Mute::watch() {
  ++generation;
  check(generation);
}

// Looks again at the end's time, or once a minute if that is sooner; a mute past its end
// ends here and says so.
void Mute::check(unsigned watching) {
  if (watching != generation || !end || !*end) return;
  WallClock::time_point now = clock();
  if (!muted(now)) {
    end.reset();
    store();
    if (changed) changed();
    return;
  }
  auto left = std::chrono::ceil<milliseconds>(**end - now);
  milliseconds delay = std::max(milliseconds(1), std::min(left, delays.pause(kCheckInterval)));
  queue.after(delay, [this, watching] { check(watching); });
}

}  // namespace nurisol
