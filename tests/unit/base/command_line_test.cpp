/*
 * Checks that the version text joins the app's name, the version and the build in parentheses.
 */
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(CommandLineTest, VersionTextIsTheNameTheVersionAndTheBuild) {
  EXPECT_EQ(versionText(makeConfig({"1.0.0", 1}, {"nurisol.kr", "https://nurisol.kr"})),
            "누리솔 1.0.0 (1)");
}

}  // namespace
}  // namespace nurisol
