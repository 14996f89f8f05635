#include "app/badge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace nurisol {
namespace {

TEST(BadgeTest, CountIsTheUnreadCappedAt99AndNoneBelowOne) {
  const std::pair<int64_t, int64_t> cases[] = {
      {150, 99}, {99, 99}, {98, 98}, {1, 1}, {0, 0}, {-4, 0}, {INT64_MAX, 99}, {INT64_MIN, 0}};
  for (const auto& [unread, shown] : cases) EXPECT_EQ(badgeCount(unread), shown) << unread;
}

// The tray says the count in words: the real number, however large, where the badge caps.
TEST(BadgeTest, TraySaysTheUnreadCountUncappedAndNoneBelowOne) {
  const std::pair<int64_t, int64_t> cases[] = {
      {150, 150},    {100, 100}, {99, 99}, {1, 1}, {0, 0}, {-4, 0}, {INT64_MAX, INT64_MAX},
      {INT64_MIN, 0}};
  for (const auto& [unread, said] : cases) EXPECT_EQ(trayCount(unread), said) << unread;
}

}  // namespace
}  // namespace nurisol
