/*
 * Checks how the app's directories follow from the environment and the home folder. The lookup is
 * passed in as a function, so the tests never touch the real environment.
 */
#include "base/paths.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace nurisol {
namespace {

TEST(PathsTest, XdgDirectoriesWinOnlyWhenAbsolute) {
  auto env = [](std::map<std::string, std::string> vars) {
    // Captures the map by copy, because the returned function outlives the parameter `vars`.
    return [vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
  };
  Paths defaults = pathsFrom(env({}), "/home/u");
  EXPECT_EQ(defaults.config, "/home/u/.config/nurisol");
  EXPECT_EQ(defaults.data, "/home/u/.local/share/nurisol");
  EXPECT_EQ(defaults.cache, "/home/u/.cache/nurisol");
  EXPECT_EQ(defaults.applications, "/home/u/.local/share/applications");
  EXPECT_EQ(defaults.spelling, "/home/u/.local/share/nurisol/enchant");

  // Each variable is judged alone: the relative data path falls back to the home folder while its
  // absolute neighbours still count. The spelling folder follows whichever data folder was chosen.
  Paths custom = pathsFrom(
      env({{"XDG_CONFIG_HOME", "/p/c"}, {"XDG_DATA_HOME", "relative"}, {"XDG_CACHE_HOME", "/p/k"}}),
      "/home/u");
  EXPECT_EQ(custom.config, "/p/c/nurisol");
  EXPECT_EQ(custom.data, "/home/u/.local/share/nurisol");
  EXPECT_EQ(custom.cache, "/p/k/nurisol");
  EXPECT_EQ(custom.spelling, "/home/u/.local/share/nurisol/enchant");
  EXPECT_EQ(pathsFrom(env({{"XDG_DATA_HOME", "/p/d"}}), "/home/u").spelling,
            "/p/d/nurisol/enchant");
}

}  // namespace
}  // namespace nurisol
