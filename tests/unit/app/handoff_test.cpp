#include "app/handoff.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace nurisol {
namespace {

// Only a plain launch goes to the running instance: a self-test or the service flag handed over
// would be lost, as GApplication's own remote activation drops them.
TEST(HandoffTest, OnlyAPlainLaunchGoesToTheRunningInstance) {
  EXPECT_TRUE(mayHandOffToRunningInstance({"nurisol"}));
  EXPECT_TRUE(mayHandOffToRunningInstance({}));
  EXPECT_FALSE(mayHandOffToRunningInstance({"nurisol", "--selftest"}));
  EXPECT_FALSE(mayHandOffToRunningInstance({"nurisol", "--gapplication-service"}));
}

TEST(HandoffTest, StartupTokensBecomePlatformData) {
  std::map<std::string, std::string> vars{{"DESKTOP_STARTUP_ID", "x11-id"},
                                          {"XDG_ACTIVATION_TOKEN", "wl-token"}};
  auto env = [&](const char* name) -> std::optional<std::string> {
    auto found = vars.find(name);
    return found == vars.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  EXPECT_EQ(activationPlatformData(env),
            (std::map<std::string, std::string>{{"desktop-startup-id", "x11-id"},
                                                {"activation-token", "wl-token"}}));
  vars = {{"DESKTOP_STARTUP_ID", ""}};
  EXPECT_TRUE(activationPlatformData(env).empty());
}

}  // namespace
}  // namespace nurisol
