/*
 * Covers when a hidden page may be let go. releaseDelay turns the stored minutes into a wait, and
 * PageRelease then moves from Kept to Asking through shouldAsk, and on to released or back to Kept
 * by pageAnswered. revived starts the round again.
 */
#include "web/page_release.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

using std::chrono::milliseconds;

TEST(ReleaseDelay, StoredMinutesScaledNeverOrDefault) {
  struct Case {
    // nullopt is a setting never stored, which is not the same input as an empty string, though
    // both give the default.
    std::optional<std::string> stored;
    double scale;
    // nullopt means the page is never let go.
    std::optional<milliseconds> delay;
  };
  // Only plain digits count as minutes: a sign, a point, a trailing space or a number too big for
  // 64 bits brings the default. The scale applies to milliseconds, so 30 minutes * 0.001 is 1,800
  // ms. The last row needs LL because 31,536,000,000 does not fit a 32-bit int.
  const Case cases[] = {
      {std::nullopt, 1.0, milliseconds(30 * 60000)},  // not set: half an hour
      {"5", 1.0, milliseconds(5 * 60000)},
      {"0", 1.0, std::nullopt},                        // never
      {"000", 1.0, std::nullopt},
      {"30", 0.001, milliseconds(1800)},               // tests shorten it as every delay
      {"-5", 1.0, milliseconds(30 * 60000)},           // nonsense falls back to the default
      {"1.5", 1.0, milliseconds(30 * 60000)},
      {"", 1.0, milliseconds(30 * 60000)},
      {"10 ", 1.0, milliseconds(30 * 60000)},
      {"99999999999999999999", 1.0, milliseconds(30 * 60000)},
      {"525600", 1.0, milliseconds(525600LL * 60000)},  // a year: long, but what was asked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("<unset>"));
    EXPECT_EQ(releaseDelay(c.stored, c.scale), c.delay);
  }
}

TEST(PageRelease, AskedOnlyWhenHiddenAndNothingHoldsIt) {
  struct Case {
    const char* name;
    bool hidden;
    PageHolds holds;
    bool asks;
  };
  const Case cases[] = {
      {"hidden, free", true, {}, true},
      {"a window shown", false, {}, false},
      {"a call rings", true, {.callShown = true}, false},
      {"camera or microphone on", true, {.mediaInUse = true}, false},
      {"a download runs", true, {.downloadRunning = true}, false},
      {"a popup is open", true, {.popupOpen = true}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each row, since a question asked in one would leave the state at Asking for
    // the next.
    PageRelease release;
    EXPECT_EQ(release.shouldAsk(c.hidden, c.holds), c.asks);
    EXPECT_EQ(release.state(),
              c.asks ? PageRelease::State::Asking : PageRelease::State::Kept);
  }
}

TEST(PageRelease, APageThatSaysNoIsAskedAgainNextTimeAndAGoneOneNever) {
  PageRelease release;
  ASSERT_TRUE(release.shouldAsk(true, {}));
  EXPECT_FALSE(release.shouldAsk(true, {}));  // one question at a time
  release.pageAnswered(false);                 // an unsent draft
  EXPECT_FALSE(release.released());
  // The refusal put the state back to Kept; had it stayed at Asking, this call would be false.
  ASSERT_TRUE(release.shouldAsk(true, {}));
  release.pageAnswered(true);
  EXPECT_TRUE(release.released());
  EXPECT_FALSE(release.shouldAsk(true, {}));  // nothing left to let go
  release.pageAnswered(true);                 // a late answer changes nothing
  EXPECT_TRUE(release.released());
  // Only after this may the page be asked again; released() alone blocks shouldAsk.
  release.revived();
  EXPECT_EQ(release.state(), PageRelease::State::Kept);
  EXPECT_TRUE(release.shouldAsk(true, {}));
}

TEST(PageRelease, AnAnswerWithoutAQuestionIsIgnored) {
  // The state is still Kept, so a yes nobody asked for must not count as a release.
  PageRelease release;
  release.pageAnswered(true);
  EXPECT_EQ(release.state(), PageRelease::State::Kept);
}

}  // namespace
}  // namespace nurisol
