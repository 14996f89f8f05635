/*
 * Checks that a window's saved size and flag survive being written and read back.
 */
#include "platform/window_frame.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(WindowFrameTest, SavedFrameRoundTripsAndBadTextIsIgnored) {
  EXPECT_EQ(parseFrame(formatFrame({800, 600, false}), 340, 420), (Frame{800, 600, false}));
  EXPECT_EQ(parseFrame(formatFrame({1000, 900, true}), 340, 420), (Frame{1000, 900, true}));
  EXPECT_EQ(parseFrame("100x100", 340, 420), (Frame{340, 420, false}));  // never below minimum
  // Zero is refused, not raised to the minimum as 100 is, and a valid size followed by extra text
  // is refused whole.
  for (const char* bad : {"", "wide", "800x", "800x600 big", "-5x600", "0x0", "800x600x2"})
    EXPECT_EQ(parseFrame(bad, 340, 420), std::nullopt) << bad;
}

}  // namespace
}  // namespace nurisol
