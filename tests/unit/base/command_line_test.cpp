#include "base/command_line.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(CommandLineTest, VersionAndTheFlagsReadBeforeTheToolkit) {
  EXPECT_EQ(versionText(makeConfig({"1.0.0", 1}, {"nurisol.kr", "https://nurisol.kr"})),
            "누리솔 1.0.0 (1)");
  const std::pair<std::vector<std::string>, bool> answers[] = {
      {{"/a/nurisol", "--help"}, true},
      {{"/a/nurisol", "-h"}, true},
      {{"/a/nurisol", "--help-all"}, true},
      {{"/a/nurisol", "--version"}, true},
      {{"/a/nurisol"}, false},
      {{"/a/nurisol", "--hidden"}, false},
      {{"--version"}, false},  // the program's own path is no option
  };
  for (const auto& [args, answer] : answers)
    EXPECT_EQ(asksOnlyForAnAnswer(args), answer) << testing::PrintToString(args);
  EXPECT_TRUE(hasHiddenFlag({"/a/nurisol", "--hidden"}));
  EXPECT_FALSE(hasHiddenFlag({"/a/nurisol", "--hidden=1"}));
  EXPECT_FALSE(hasHiddenFlag({"--hidden"}));
}

}  // namespace
}  // namespace nurisol
