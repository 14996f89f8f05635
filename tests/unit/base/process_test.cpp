/*
 * Checks which executable paths count as an installed app folder that may be replaced, and the
 * message given for the rest.
 */
#include "base/process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "scratch_dir.h"
#include "test_files.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using testing_support::writeFile;

TEST(ProcessTest, OnlyAnInstalledAppFolderCanBeReplaced) {
  ScratchDir dir("bundle");
  // This file beside the bundle is what marks the last case as a build folder, so it must exist
  // before the loop runs.
  writeFile(dir / "tree" / "CMakeCache.txt", "");
  struct Case {
    fs::path executable;
    std::string problem;
  };
  const std::string notBundle = "누리솔.app 폴더 안에서 켠 앱이 아니라서 바꿔 깔 수 없어요.";
  // The folder name must match exactly and the path must be absolute.
  const Case cases[] = {
      {"/opt/누리솔.app/nurisol", ""},
      {"/opt/nurisol/nurisol", notBundle},
      {"/opt/누리솔.app.old/nurisol", notBundle},
      {"/opt/Nurisol.app/nurisol", notBundle},
      {"누리솔.app/nurisol", notBundle},
      {dir / "tree" / "누리솔.app" / "nurisol",
       "빌드 폴더에서 켠 개발판이라 바꿔 깔지 않아요. 누리솔.app 폴더를 다른 곳에 옮겨 켜면 "
       "업데이트할 수 있어요."},
  };
  for (const auto& c : cases) {
    auto running = runningBundle(c.executable, "누리솔");
    EXPECT_EQ(running.problem, c.problem) << c.executable;
    // The paths are filled in even when there is a problem.
    EXPECT_EQ(running.bundle, c.executable.parent_path());
    EXPECT_EQ(running.executable, "nurisol");
  }
}

}  // namespace
}  // namespace nurisol
