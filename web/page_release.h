// When the main page may be let go while every window is hidden, and what holds it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace nurisol {

// The settings key: minutes every window must stay hidden before the page goes; 0 = never.
inline constexpr const char* kReleaseAfterKey = "release-after";
inline constexpr std::chrono::minutes kDefaultReleaseAfter{30};

// The stored setting as a delay (`scale` shortens it as every delay of the app); nullopt = never.
// Anything but a whole number of minutes from 0 up falls back to the default: a typo in the
// settings file must not keep a day's worth of engine in memory, nor drop it every second.
std::optional<std::chrono::milliseconds> releaseDelay(const std::optional<std::string>& stored,
                                                      double scale);

// What keeps the page when its time has come: each is something the user would lose.
struct PageHolds {
  bool callShown = false;        // a call is ringing: answering it needs the page
  bool mediaInUse = false;       // the camera or microphone is on
  bool downloadRunning = false;  // the engine would cancel it
  bool popupOpen = false;        // a login or a call window belongs to the page
  // Another account's page is kept out of sight: it is asked on its own delay, and the engine
  // can rest only once no page is left.
  bool otherPageKept = false;
  bool any() const {
    return callShown || mediaInUse || downloadRunning || popupOpen || otherPageKept;
  }
};

// The page's life while hidden. Main thread only.
class PageRelease {
 public:
  enum class State { Kept, Asking, Released };

  // The delay ran out or memory is low: true when the page should now be asked whether it may
  // go (its beforeunload); a page shown again, held, already asked or gone is left as it is.
  bool shouldAsk(bool everyWindowHidden, const PageHolds& holds);
  // The page's answer: a page that keeps an unsent draft stays until the next try.
  void pageAnswered(bool mayGo);
  // The window was wanted again; the page is loaded anew.
  void revived();
  State state() const { return current; }
  bool released() const { return current == State::Released; }

 private:
  State current = State::Kept;
};

}  // namespace nurisol
