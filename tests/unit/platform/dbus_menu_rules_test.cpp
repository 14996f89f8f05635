#include "platform/dbus_menu_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <vector>

namespace nurisol {
namespace {

// A negative depth asks for every level: no arithmetic on it, INT32_MIN included.
TEST(DBusMenuRulesTest, ChildDepthIsOneLessButAllStaysAll) {
  const std::pair<int32_t, int32_t> cases[] = {
      {INT32_MIN, INT32_MIN},    {-2, -2}, {-1, -1}, {0, 0}, {1, 0}, {2, 1},
      {INT32_MAX, INT32_MAX - 1}};
  for (const auto& [depth, children] : cases) EXPECT_EQ(childLayoutDepth(depth), children) << depth;
}

TEST(DBusMenuRulesTest, EachKnownIdIsAnsweredOnceInTheOrderAsked) {
  auto known = [](int32_t id) { return id == 0 || id == 1 || id == 3; };
  const std::tuple<std::vector<int32_t>, std::vector<int32_t>> cases[] = {
      {{}, {}},
      {{1, 3}, {1, 3}},
      {{3, 1, 3, 1, 0}, {3, 1, 0}},
      {{7, 1, 7, -1, INT32_MIN, 2}, {1}},
      {std::vector<int32_t>(5000, 3), {3}},
  };
  for (const auto& [asked, answered] : cases)
    EXPECT_EQ(menuIdsToAnswer(asked, known), answered) << ::testing::PrintToString(asked);
}

TEST(DBusMenuRulesTest, RequestsOverTheLimitsAreRefused) {
  const std::tuple<std::size_t, std::size_t, bool> cases[] = {
      {0, 0, true},
      {1, 0, true},
      {kMaxMenuIds, kMaxMenuPropertyNames, true},
      {kMaxMenuIds + 1, 0, false},
      {1, kMaxMenuPropertyNames + 1, false},
      {200000, 1, false},
  };
  for (const auto& [ids, names, fits] : cases)
    EXPECT_EQ(menuRequestFits(ids, names), fits) << ids << " ids, " << names << " names";
  EXPECT_EQ(kMaxMenuIds, 1000u);
  EXPECT_EQ(kMaxMenuPropertyNames, 100u);
}

}  // namespace
}  // namespace nurisol
