#include "app/app_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <tuple>

namespace nurisol {
namespace {

// The app is the program beside the launcher, or nothing: never one guessed from the working
// folder when the launcher's own path is unknown.
TEST(AppProgramTest, FoundOnlyBesideTheLaunchersOwnPath) {
  using P = std::optional<std::filesystem::path>;
  const std::tuple<P, std::filesystem::path, const char*> cases[] = {
      {P("/opt/누리솔.app/nurisol"), "/opt/누리솔.app/nurisol-main", nullptr},
      {P("/usr/lib/nurisol/누리솔.app/nurisol"), "/usr/lib/nurisol/누리솔.app/nurisol-main",
       nullptr},
      {std::nullopt, "", "/proc/self/exe: No such file or directory"},
      {P("nurisol"), "", "not absolute"},
      {P(""), "", "not absolute"},
  };
  for (const auto& [launcher, path, problem] : cases) {
    auto found = appProgramBeside(launcher, "No such file or directory");
    EXPECT_EQ(found.path, path) << launcher.value_or("(unknown)");
    if (problem)
      EXPECT_NE(found.problem.find(problem), std::string::npos) << found.problem;
    else
      EXPECT_EQ(found.problem, "");
  }
}

}  // namespace
}  // namespace nurisol
