/*
 * Builds small zip files in scratch folders, unpacks them with extractZip and checks both the
 * returned status and what is left on disk. Good archives must come out as Done, hostile or
 * oversized ones as Refused, and a destination that cannot be made as CannotStart. The table tests
 * give each case a numbered folder of its own below one scratch folder, so that leftovers of one
 * case cannot affect the next.
 */
#include "update/archive.h"

#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "test_files.h"
#include "zip_entries.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::kGoodBundle;
using testing_support::makeZip;
using testing_support::names;
using testing_support::readAll;
using testing_support::ScratchDir;
using testing_support::setFirstEntryMode;
using testing_support::writeFile;
using testing_support::ZipEntry;

TEST(ArchiveTest, AFineArchiveUnpacksWithItsModesAndInnerLinks) {
  ScratchDir dir("zip-good");
  makeZip(dir / "u.zip", kGoodBundle);
  auto cwd = fs::current_path();
  auto result = extractZip(dir / "u.zip", dir / "x");
  ASSERT_EQ(result.status, ExtractStatus::Done) << result.detail;
  EXPECT_EQ(fs::current_path(), cwd);  // the process's working folder never moves
  auto app = dir / "x" / "누리솔.app";
  EXPECT_EQ(readAll(app / "nurisol"), "#!/bin/sh\necho new\n");
  // Reads the mode of the entry itself, without following a link.
  auto perms = [](const fs::path& p) { return fs::symlink_status(p).permissions(); };
  EXPECT_NE(perms(app / "nurisol") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(perms(app / "Info.json") & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(perms(app / "helper") & fs::perms::owner_exec, fs::perms::none);
  // The helper keeps its execute bit but must not come out set-user-id, as it would then run with
  // the rights of the file's owner.
  EXPECT_EQ(perms(app / "helper") & fs::perms::set_uid, fs::perms::none);
  // The link text is kept exactly as stored; it is not shortened to "Info.json".
  EXPECT_EQ(fs::read_symlink(app / "icon.svg"), "share/../Info.json");
  EXPECT_EQ(names(dir), (std::vector<std::string>{"u.zip", "x"}));
}

TEST(ArchiveTest, EntriesThatWouldLandOutsideRefuseTheArchive) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    uint32_t patchedMode = 0;  // when set, the first entry claims this Unix mode
  };
  ScratchDir base("zip-bad");
  // The absolute target lies inside the scratch folder, so even an entry that did escape would be
  // removed at the end of the test.
  const std::string absolute = (base / "abs-escaped").string();
  // The pair d/a and d/b shows why links must be followed, not just read. As text, "a/../.." seen
  // from d/ ends at the unpacking folder itself. But d/a points to d, so a/.. is already the
  // unpacking folder and the second ".." leaves it.
  const Case cases[] = {
      {"a ../ entry", {{"누리솔.app/", AE_IFDIR, "", 0755}, {"../escaped", AE_IFREG, "x"}}},
      {"a ../ inside the path", {{"누리솔.app/../../escaped", AE_IFREG, "x"}}},
      {"an absolute path", {{absolute, AE_IFREG, "x"}}},
      {"a link to an absolute path", {{"누리솔.app/l", AE_IFLNK, "/etc"}}},
      {"a link climbing out", {{"누리솔.app/l", AE_IFLNK, "../../escaped"}}},
      {"links that escape only together",
       {{"d/", AE_IFDIR, "", 0755}, {"d/a", AE_IFLNK, "."}, {"d/b", AE_IFLNK, "a/../.."}}},
      {"a file written through a link", {{"l", AE_IFLNK, "."}, {"l/escaped", AE_IFREG, "x"}}},
      // (libarchive reads a zip's fifo as a plain file; devices it passes on.)
      {"a block device", {{"dev", AE_IFREG, ""}}, 0060644},
      {"a character device", {{"dev", AE_IFREG, ""}}, 0020644},
  };
  for (const auto& c : cases) {
    // The loop variable is a reference into the array, so the pointer difference is the index of
    // the case.
    auto dir = base / std::to_string(&c - cases);
    fs::create_directories(dir / "work");
    makeZip(dir / "u.zip", c.entries);
    // The entry is written as a regular file first; only its recorded mode is then changed to that
    // of a device.
    if (c.patchedMode) setFirstEntryMode(dir / "u.zip", c.patchedMode);
    auto result = extractZip(dir / "u.zip", dir / "work" / "x");
    EXPECT_EQ(result.status, ExtractStatus::Refused) << c.what;
    EXPECT_FALSE(result.detail.empty()) << c.what;
    // symlink_status also finds a dangling link, which plain exists() would report as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "work" / "escaped"))) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "escaped"))) << c.what;
    EXPECT_FALSE(fs::exists(fs::symlink_status(absolute))) << c.what;
    // The destination folder stays behind after a refusal, but nothing may appear next to it.
    EXPECT_EQ(names(dir / "work"), std::vector<std::string>{"x"}) << c.what;
  }
}

// Entries and unpacked bytes are capped: at the cap an archive unpacks, one past it refuses.
TEST(ArchiveTest, TooManyEntriesOrTooManyBytesRefuseTheArchive) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
    ExtractLimits limits;
    ExtractStatus status;
  };
  const std::string kilobyte(1000, 'k');
  const std::vector<ZipEntry> twoFiles = {{"a", AE_IFREG, kilobyte}, {"b", AE_IFREG, kilobyte}};
  // Taken from the bundle itself, so the cap cases stay exact when entries are added to it.
  const size_t good = kGoodBundle.size();
  // The byte cap counts the sum over the files: two files of 1000 bytes pass at 2000 and are
  // refused at 1999. A single file of 1000 bytes against 999 shows that the cap also holds within
  // one entry.
  const Case cases[] = {
      {"entries at the cap", kGoodBundle, {good, kMaxUnpackedBytes}, ExtractStatus::Done},
      {"one entry too many", kGoodBundle, {good - 1, kMaxUnpackedBytes}, ExtractStatus::Refused},
      {"folders and links count",
       {{"d/", AE_IFDIR, "", 0755}, {"l", AE_IFLNK, "d"}},
       {1, kMaxUnpackedBytes},
       ExtractStatus::Refused},
      {"bytes at the cap", twoFiles, {kMaxArchiveEntries, 2000}, ExtractStatus::Done},
      {"one byte too many", twoFiles, {kMaxArchiveEntries, 1999}, ExtractStatus::Refused},
      {"one file past the cap alone",
       {{"a", AE_IFREG, kilobyte}},
       {kMaxArchiveEntries, 999},
       ExtractStatus::Refused},
      {"the defaults take an app", kGoodBundle, {}, ExtractStatus::Done},
  };
  ScratchDir base("zip-caps");
  for (const auto& c : cases) {
    auto dir = base / std::to_string(&c - cases);
    fs::create_directories(dir);
    makeZip(dir / "u.zip", c.entries);
    auto result = extractZip(dir / "u.zip", dir / "x", c.limits);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.detail;
  }
  EXPECT_EQ(ExtractLimits{}.entries, kMaxArchiveEntries);
  EXPECT_EQ(ExtractLimits{}.bytes, kMaxUnpackedBytes);
}

TEST(ArchiveTest, WhatIsNoZipIsRefusedAndAnUnusableDestinationCannotStart) {
  ScratchDir dir("zip-other");
  writeFile(dir / "page.zip", "<html><body>500 Internal Server Error</body></html>");
  EXPECT_EQ(extractZip(dir / "page.zip", dir / "x1").status, ExtractStatus::Refused);
  // An archive that is not there counts as Refused, not as CannotStart.
  EXPECT_EQ(extractZip(dir / "missing.zip", dir / "x2").status, ExtractStatus::Refused);
  makeZip(dir / "u.zip", kGoodBundle);
  std::string truncated = readAll(dir / "u.zip");
  // Half of the file is cut off, and with it the central directory that a zip keeps at its end.
  writeFile(dir / "cut.zip", truncated.substr(0, truncated.size() / 2));
  EXPECT_EQ(extractZip(dir / "cut.zip", dir / "x3").status, ExtractStatus::Refused);
  writeFile(dir / "file", "a file where the folder should go");
  // The archive here is good and the parent of the destination is a regular file, so CannotStart
  // can only come from the destination.
  EXPECT_EQ(extractZip(dir / "u.zip", dir / "file" / "x").status, ExtractStatus::CannotStart);
}

}  // namespace
}  // namespace nurisol
