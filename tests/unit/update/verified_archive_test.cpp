#include "update/verified_archive.h"

#include <archive_entry.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "scratch_dir.h"
#include "signing_keys.h"
#include "test_files.h"
#include "zip_entries.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::kGoodBundle;
using testing_support::makeZip;
using testing_support::newKeyPair;
using testing_support::readAll;
using testing_support::ScratchDir;
using testing_support::sign;
using testing_support::ZipEntry;

// Only a regular file reached without a link, whose whole content verifies, is opened at all.
TEST(VerifiedArchiveTest, OnlyAVerifiedRegularFileOpens) {
  ScratchDir dir("verified-open");
  auto key = newKeyPair();
  makeZip(dir / "u.zip", kGoodBundle);
  const std::string sig = sign(key, readAll(dir / "u.zip"));
  fs::create_symlink(dir / "u.zip", dir / "link.zip");
  fs::create_directory(dir / "folder.zip");
  const std::pair<fs::path, bool> cases[] = {
      {dir / "u.zip", true},
      {dir / "link.zip", false},
      {dir / "folder.zip", false},
      {dir / "missing.zip", false},
  };
  for (const auto& [file, opens] : cases)
    EXPECT_EQ(VerifiedArchive::open(file, sig, key.publicKey).has_value(), opens) << file;
  EXPECT_FALSE(VerifiedArchive::open(dir / "u.zip", sign(newKeyPair(), readAll(dir / "u.zip")),
                                     key.publicKey));
}

// What is unpacked is the file whose signature was checked: once its folder is swapped for one
// holding another archive of the same name, the name leads to that one (which no longer
// verifies), and the verified file is still what gets unpacked. Another archive written into
// the verified file itself refuses it, before anything is unpacked.
TEST(VerifiedArchiveTest, UnpacksTheFileThatWasVerifiedOrNothing) {
  ScratchDir dir("verified");
  auto key = newKeyPair();
  const std::vector<ZipEntry> other = {
      {"누리솔.app/", AE_IFDIR, "", 0755},
      {"누리솔.app/nurisol", AE_IFREG, "#!/bin/sh\necho other\n", 0755}};
  fs::create_directory(dir / "work");
  makeZip(dir / "work" / "u.zip", kGoodBundle);
  const std::string sig = sign(key, readAll(dir / "work" / "u.zip"));
  auto archive = VerifiedArchive::open(dir / "work" / "u.zip", sig, key.publicKey);
  ASSERT_TRUE(archive);
  fs::rename(dir / "work", dir / "verified-folder");
  fs::create_directory(dir / "work");
  makeZip(dir / "work" / "u.zip", other);
  EXPECT_FALSE(VerifiedArchive::open(dir / "work" / "u.zip", sig, key.publicKey));
  auto result = archive->extractTo(dir / "x");
  ASSERT_EQ(result.status, ExtractStatus::Done) << result.detail;
  EXPECT_EQ(readAll(dir / "x" / "누리솔.app" / "nurisol"), "#!/bin/sh\necho new\n");

  makeZip(dir / "v.zip", kGoodBundle);
  auto written =
      VerifiedArchive::open(dir / "v.zip", sign(key, readAll(dir / "v.zip")), key.publicKey);
  ASSERT_TRUE(written);
  std::ofstream(dir / "v.zip", std::ios::binary | std::ios::trunc)
      << readAll(dir / "work" / "u.zip");
  EXPECT_EQ(written->extractTo(dir / "y").status, ExtractStatus::Refused);
  EXPECT_FALSE(fs::exists(dir / "y" / "누리솔.app"));
}

}  // namespace
}  // namespace nurisol
