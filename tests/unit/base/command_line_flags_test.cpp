/*
 * Checks which arguments the flag reader recognises, and in which positions. Each case passes a
 * whole argument list, program path first, and looks at one field of the result. A flag has to
 * match an entire argument, so another case or an added value such as =1 does not count. The first
 * element is skipped for every flag tested here except the self-test one.
 */
#include "base/command_line_flags.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(CommandLineFlagsTest, AnswerOnlyAndHiddenCountOnlyAsExactArgumentsAfterTheProgram) {
  const std::pair<std::vector<std::string>, bool> answers[] = {
      {{"/a/nurisol", "--help"}, true},
      {{"/a/nurisol", "-h"}, true},
      {{"/a/nurisol", "--help-all"}, true},
      {{"/a/nurisol", "--version"}, true},
      {{"/a/nurisol"}, false},
      {{"/a/nurisol", "--hidden"}, false},
      {{"--version"}, false},  // the program's own path is no option
  };
  // The cases share one expectation, so the argument list is printed to tell which one failed.
  for (const auto& [args, answer] : answers)
    EXPECT_EQ(CommandLineFlags::read(args).answerOnly, answer) << testing::PrintToString(args);
  EXPECT_TRUE(CommandLineFlags::read({"/a/nurisol", "--hidden"}).hidden);
  EXPECT_FALSE(CommandLineFlags::read({"/a/nurisol", "--hidden=1"}).hidden);
  EXPECT_FALSE(CommandLineFlags::read({"--hidden"}).hidden);
}

// Other arguments may stand before the flag, as --selftest does in the second case. The empty list
// has not even a program path, and reading it must give false rather than fail.
TEST(CommandLineFlagsTest, ServiceCountsOnlyAsAnExactArgumentAfterTheProgram) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"/usr/bin/nurisol", "--gapplication-service"}, true},
      {{"/usr/bin/nurisol", "--selftest", "--gapplication-service"}, true},
      {{"/usr/bin/nurisol"}, false},
      {{"--gapplication-service"}, false},  // the program's own path
      {{"/usr/bin/nurisol", "--gapplication-service=1"}, false},
      {{"/usr/bin/nurisol", "--GAPPLICATION-SERVICE"}, false},
      {{}, false},
  };
  for (const auto& [args, service] : cases)
    EXPECT_EQ(CommandLineFlags::read(args).service, service) << testing::PrintToString(args);
}

// Here the search starts at the first element, unlike for the other flags; a shared loop that
// skips the program path would break the third expectation.
TEST(CommandLineFlagsTest, SelftestCountsAsAnyExactWholeArgument) {
  EXPECT_TRUE(CommandLineFlags::read({"/app/nurisol", "--selftest"}).selftest);
  EXPECT_TRUE(CommandLineFlags::read({"/app/nurisol", "-x", "--selftest", "y"}).selftest);
  EXPECT_TRUE(CommandLineFlags::read({"--selftest"}).selftest);  // the program path counts too
  EXPECT_FALSE(CommandLineFlags::read({"/app/nurisol"}).selftest);
  EXPECT_FALSE(CommandLineFlags::read({"/app/nurisol", "--SELFTEST"}).selftest);
  EXPECT_FALSE(CommandLineFlags::read({"/app/nurisol", "--selftest=1"}).selftest);
  EXPECT_FALSE(CommandLineFlags::read({"/app/nurisol", "-selftest"}).selftest);
  EXPECT_FALSE(CommandLineFlags::read({"/app/nurisol", " --selftest"}).selftest);
}

}  // namespace
}  // namespace nurisol
