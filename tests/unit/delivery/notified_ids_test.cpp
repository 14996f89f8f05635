#include "delivery/notified_ids.h"

#include <gtest/gtest.h>

#include <string_view>

namespace nurisol {
namespace {

TEST(NotifiedIdsTest, EachIdIsNewOnceAndForgottenIdsStayCoveredByTheFloor) {
  NotifiedIds seen(3);
  constexpr auto First = MessageSeen::First, Again = MessageSeen::Again;
  struct Step {
    int64_t id;
    MessageSeen seen;
  };
  const Step steps[] = {
      {11, First}, {11, Again}, {0, First},  {0, Again},  {-4, First}, {-4, Again},
      {12, First},  // four kept would be too many: -4 is forgotten and becomes the floor
      {-4, Again},  // at the floor
      {-9, Again},  // below it
      {0, Again},  {11, Again}, {12, Again}, {13, First},  // 0 becomes the floor
      {0, Again},  {5, First},  // above the floor and never seen, but the lowest kept:
      {5, Again},               // it goes at once and becomes the floor
      {6, First},  {6, Again},  {14, First}, {13, Again}, {14, Again}, {11, Again},
  };
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(seen.see(steps[i].id, "같은 말"), steps[i].seen)
        << "step " << i << ": " << steps[i].id;
}

// Past the cap, ids already seen stay seen, forgotten ones included.
TEST(NotifiedIdsTest, PastTheCapNoIdIsNewTwice) {
  NotifiedIds seen;
  for (int64_t id = 1; id <= 3 * static_cast<int64_t>(kNotifiedIdsKept); ++id)
    ASSERT_EQ(seen.see(id, "같은 말"), MessageSeen::First) << id;
  for (int64_t id : {int64_t{1}, int64_t{20'000}, int64_t{30'000}, int64_t{29'999}})
    EXPECT_EQ(seen.see(id, "같은 말"), MessageSeen::Again) << id;
  EXPECT_EQ(seen.see(30'001, "같은 말"), MessageSeen::First);
}

// A message sent again with another text is an edit, each time its text changes; with the text
// it has, it is nothing. Each id keeps its own text, and one forgotten under the floor cannot
// be told: nothing.
TEST(NotifiedIdsTest, ATextChangeIsAnEditAndTheSameTextNothing) {
  using namespace std::string_view_literals;
  NotifiedIds seen(2);
  constexpr auto First = MessageSeen::First, Edited = MessageSeen::Edited,
                 Again = MessageSeen::Again;
  struct Step {
    int64_t id;
    std::string_view text;
    MessageSeen seen;
  };
  const Step steps[] = {
      {11, "안녕", First},
      {11, "안녕", Again},
      {11, "안녕하세요", Edited},
      {11, "안녕하세요", Again},
      // Edited back, then emptied (an attachment alone).
      {11, "안녕", Edited},
      {11, "", Edited},
      {11, "", Again},
      // Another id with the same text is a message of its own; a NUL and what follows count.
      {12, "", First},
      {12, "a\0b"sv, Edited},
      {12, "a"sv, Edited},
      {11, "", Again},
      // Three kept would be too many: 11 is forgotten and becomes the floor.
      {13, "", First},
      {11, "다른 말", Again},
      {12, "a", Again},
  };
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(seen.see(steps[i].id, steps[i].text), steps[i].seen)
        << "step " << i << ": " << steps[i].id;
}

}  // namespace
}  // namespace nurisol
