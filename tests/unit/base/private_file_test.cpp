/*
 * Checks that a private file is created only under a name nothing holds yet. A table of names
 * drives the attempts, then the files are read back to show that a refusal changed nothing.
 */
#include "base/private_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string_view>

#include "scratch_dir.h"
#include "test_files.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::readAll;
using testing_support::ScratchDir;
using testing_support::writeFile;

TEST(PrivateFileTest, NewFilesAreNeverWrittenThroughWhatIsAlreadyThere) {
  ScratchDir dir("newfile");
  writeFile(dir / "victim", "precious");
  writeFile(dir / "there", "before");
  fs::create_symlink(dir / "victim", dir / "link");
  // The target does not exist, so a check that follows links would take this name for free and
  // create the file elsewhere.
  fs::create_symlink(dir / "created through the link", dir / "dangling");
  struct Case {
    const char* name;
    bool written;
  };
  const Case cases[] = {{"fresh", true}, {"there", false}, {"link", false}, {"dangling", false}};
  // The installer copies a download from another file system into such a file.
  auto writeNew = [](const fs::path& file, std::string_view bytes) {
    int fd = createPrivateFile(file);
    if (fd < 0) return false;
    bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    // Closing comes first so that the descriptor is released even after a short write; the other
    // order would skip it.
    return close(fd) == 0 && written;
  };
  for (const auto& c : cases) EXPECT_EQ(writeNew(dir / c.name, "new bytes"), c.written) << c.name;
  EXPECT_EQ(readAll(dir / "fresh"), "new bytes");
  // Compares the whole mode, so one extra group or other bit fails.
  EXPECT_EQ(fs::status(dir / "fresh").permissions(), fs::perms(0600));
  EXPECT_EQ(readAll(dir / "there"), "before");
  EXPECT_EQ(readAll(dir / "victim"), "precious");
  EXPECT_FALSE(fs::exists(dir / "created through the link"));
}

}  // namespace
}  // namespace nurisol
