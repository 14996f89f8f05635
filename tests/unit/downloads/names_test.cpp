/*
 * Pins how a suggested download name becomes a path. One function reduces the suggestion to a
 * single file name of bounded length, and the other asks a predicate which paths are in use and
 * returns the first free one. Most cases answer the predicate from a set, so the choice of name is
 * tested without touching a disk; one uses a real directory to show that a folder blocks a name as
 * well.
 */
#include "downloads/names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace nurisol {
namespace {

TEST(DownloadNameTest, FirstFreeNameFromTwoUpward) {
  std::set<std::string> taken;
  auto isTaken = [&](const std::filesystem::path& p) { return taken.contains(p.filename()); };
  auto name = [&](const char* s) { return freeDownloadPath("/d", s, isTaken).filename().string(); };
  EXPECT_EQ(name("photo.jpg"), "photo.jpg");
  taken = {"photo.jpg"};
  EXPECT_EQ(name("photo.jpg"), "photo (2).jpg");
  taken = {"photo.jpg", "photo (2).jpg", "photo (3).jpg"};
  EXPECT_EQ(name("photo.jpg"), "photo (4).jpg");
  // A gap is filled: with the plain name and (3) in use the search stops at (2) and never looks at
  // higher numbers.
  taken = {"photo.jpg", "photo (3).jpg"};
  EXPECT_EQ(name("photo.jpg"), "photo (2).jpg");
  taken = {"README"};
  EXPECT_EQ(name("README"), "README (2)");
  // The last extension alone is split off, so the number lands before ".gz" and ".tar" stays in
  // the stem.
  taken = {"archive.tar.gz"};
  EXPECT_EQ(name("archive.tar.gz"), "archive.tar (2).gz");
  taken = {"backup.final.zip"};
  EXPECT_EQ(name("backup.final.zip"), "backup.final (2).zip");
  EXPECT_EQ(freeDownloadPath("/d", "a.txt", isTaken), std::filesystem::path("/d/a.txt"));

  auto dir = std::filesystem::path(testing::TempDir()) / "downloads-folder-test";
  std::filesystem::create_directories(dir / "report.pdf");  // a folder takes the name too
  auto exists = [](const std::filesystem::path& p) { return std::filesystem::exists(p); };
  EXPECT_EQ(freeDownloadPath(dir, "report.pdf", exists), dir / "report (2).pdf");

  // Just the last path component survives, and a leading dot is kept. An empty name or ".." leaves
  // nothing usable, so "download" stands in.
  EXPECT_EQ(safeDownloadName("../../.bashrc"), ".bashrc");
  EXPECT_EQ(safeDownloadName("a/b.txt"), "b.txt");
  EXPECT_EQ(safeDownloadName(".."), "download");
  EXPECT_EQ(safeDownloadName(""), "download");
}

// The byte length is n times the bytes of `part`, which is what the limits below count: 83 of a
// 3-byte character make 249.
std::string times(int n, const std::string& part) {
  std::string out;
  for (int i = 0; i < n; ++i) out += part;
  return out;
}

// File systems take names of at most 255 bytes: longer ones are shortened, keeping the
// extension and whole characters.
TEST(DownloadNameTest, LongNamesAreShortenedBetweenCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {times(296, "a") + ".pdf", times(251, "a") + ".pdf"},
      {times(251, "a") + ".pdf", times(251, "a") + ".pdf"},  // 255 bytes: as it is
      {"x/" + times(300, "b"), times(255, "b")},
      {times(100, "가") + ".txt", times(83, "가") + ".txt"},  // 3 bytes each: 249 + 4
      {times(100, "가"), times(85, "가")},
      {times(70, "😀") + ".jpg", times(62, "😀") + ".jpg"},                  // 4 bytes each: 248 + 4
      {"a" + times(130, "é") + ".tar.gz", "a" + times(125, "é") + ".gz"},  // 2 bytes each
      {"a." + times(300, "b"), "a." + times(253, "b")},  // no room for such an extension
      {"." + times(300, "가"), "." + times(84, "가")},
  };
  for (const auto& [suggested, expected] : cases) {
    EXPECT_EQ(safeDownloadName(suggested), expected) << suggested;
    EXPECT_LE(safeDownloadName(suggested).size(), 255u);
  }

  std::set<std::string> taken;
  auto isTaken = [&](const std::filesystem::path& p) { return taken.contains(p.filename()); };
  // One byte over the limit, so it is first cut to `first` (253 bytes), which is taken. Adding "
  // (2)" and ".pdf" costs 8 bytes and leaves 247 for the stem: 82 characters, 246 bytes.
  std::string full = times(84, "가") + ".pdf";  // 256 bytes
  std::string first = times(83, "가") + ".pdf";
  taken = {first};
  EXPECT_EQ(freeDownloadPath("/d", full, isTaken).filename(), times(82, "가") + " (2).pdf");
  // The extension fills nearly the whole name, so it can't be kept beside a number. The name is
  // cut as plain text and the number goes last: 2 + 249 + 4 = 255.
  std::string longExtension = "a." + times(253, "b");  // 255 bytes
  taken = {longExtension};
  EXPECT_EQ(freeDownloadPath("/d", longExtension, isTaken).filename(),
            "a." + times(249, "b") + " (2)");
}

}  // namespace
}  // namespace nurisol
