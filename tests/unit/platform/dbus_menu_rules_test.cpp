/*
 * Tables of inputs and expected results pin down the rules for requests against a menu whose
 * entries are addressed by integer ids. They cover how deep a layout goes, which of the asked ids
 * get an answer, how large a request may be and how an entry is found in a tree. The tests call
 * plain functions with values, so no bus is set up.
 */
#include "platform/dbus_menu_rules.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <vector>

namespace nurisol {
namespace {

// A negative depth asks for every level: no arithmetic on it, INT32_MIN included.
TEST(DBusMenuRulesTest, ChildDepthIsOneLessButAllStaysAll) {
  // Zero stays zero as well: subtracting from it would give -1, which means every level instead of
  // none.
  const std::pair<int32_t, int32_t> cases[] = {
      {INT32_MIN, INT32_MIN},    {-2, -2}, {-1, -1}, {0, 0}, {1, 0}, {2, 1},
      {INT32_MAX, INT32_MAX - 1}};
  for (const auto& [depth, children] : cases) EXPECT_EQ(childLayoutDepth(depth), children) << depth;
}

TEST(DBusMenuRulesTest, EachKnownIdIsAnsweredOnceInTheOrderAsked) {
  auto known = [](int32_t id) { return id == 0 || id == 1 || id == 3; };
  // In the fourth case 1 is the one known id, so the others drop out without leaving a gap. Asking
  // 5000 times for 3 gives one answer, so repeats cannot swell the reply.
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
  // Both limits are inclusive and each counts alone: one id too many is refused even with no
  // names.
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
  // The cases above mostly move with the constants, so the values are fixed here too.
  EXPECT_EQ(kMaxMenuIds, 1000u);
  EXPECT_EQ(kMaxMenuPropertyNames, 100u);
}

// Ids are looked up at every depth: a host clicks and reads entries inside submenus by id.
TEST(DBusMenuRulesTest, EntriesAreFoundAtAnyDepth) {
  // 103 lies three levels down, reached through 100 and then 102.
  std::vector<DBusMenuEntry> entries{
      {1, "누리솔 창 보이기"},
      {100,
       "알림 끄기",
       true,
       false,
       true,
       std::nullopt,
       {{101, "1시간"}, {102, "더", true, false, true, std::nullopt, {{103, "다시 켤 때까지"}}}}},
      {4, "끝내기"}};
  for (int32_t id : {1, 100, 101, 102, 103, 4}) {
    const DBusMenuEntry* entry = findMenuEntry(entries, id);
    ASSERT_NE(entry, nullptr) << id;
    EXPECT_EQ(entry->id, id);
  }
  EXPECT_EQ(findMenuEntry(entries, 103)->label, "다시 켤 때까지");
  for (int32_t id : {0, 2, 99, 104, -1, INT32_MIN})
    EXPECT_EQ(findMenuEntry(entries, id), nullptr) << id;
  EXPECT_EQ(findMenuEntry({}, 1), nullptr);
}

}  // namespace
}  // namespace nurisol
