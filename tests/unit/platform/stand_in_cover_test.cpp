#include "platform/stand_in_cover.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace nurisol {
namespace {

// A library whose calls all have stand-ins is covered; one more call, or none at all, is not,
// and the reason names what is missing.
TEST(StandInCoverTest, EveryCallNeedsAStandIn) {
  const std::vector<std::string> standIns = {"enchant_broker_init", "enchant_dict_check"};
  struct Case {
    std::vector<std::string> imports;
    std::optional<std::string> gap;
  };
  const std::vector<Case> cases = {
      {{"enchant_dict_check", "enchant_broker_init"}, std::nullopt},
      {{"enchant_dict_check", "enchant_dict_check"}, std::nullopt},  // two slots, one function
      {{"enchant_dict_check", "enchant_dict_new_thing", "enchant_dict_new_thing"},
       "libwebkit calls enchant_dict_new_thing, which the app has no stand-in for"},
      {{"enchant_a", "enchant_dict_check", "enchant_b"},
       "libwebkit calls enchant_a, enchant_b, which the app has no stand-in for"},
      {{}, "libwebkit calls none of the functions stood in for"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(standInGap("libwebkit", c.imports, standIns), c.gap) << c.imports.size();
}

}  // namespace
}  // namespace nurisol
