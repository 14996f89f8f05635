#include "platform/find_count.h"

#include <gtest/gtest.h>

#include <tuple>

namespace nurisol {
namespace {

TEST(FindCountTest, ShownAsAFractionSpokenInWords) {
  const std::tuple<bool, unsigned, unsigned, FindCount> cases[] = {
      {true, 3, 12, {"3/12", "12개 중 3번째"}},
      {true, 1, 1, {"1/1", "1개 중 1번째"}},
      {true, 0, 0, {"없음", "찾은 것 없음"}},
      {false, 2, 5, {"", ""}},  // counts left from a search whose text was erased
      {false, 0, 0, {"", ""}},
  };
  for (const auto& [searching, index, total, expected] : cases)
    EXPECT_EQ(findCount(searching, index, total), expected) << index << "/" << total;
}

}  // namespace
}  // namespace nurisol
