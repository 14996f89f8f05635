#include "app/desktop_entry.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace nurisol {
namespace {

TEST(DesktopEntryTest, ExecQuotesEveryPathAndEscapesSpecialCharacters) {
  EXPECT_EQ(execValue("/opt/누리솔.app/nurisol"), "\"/opt/누리솔.app/nurisol\"");
  EXPECT_EQ(execValue("/my apps/n"), "\"/my apps/n\"");
  // A quote, backtick or dollar gets one escaping backslash, itself escaped once more.
  EXPECT_EQ(execValue("/a\"b`c$d"), R"("/a\\"b\\`c\\$d")");
  EXPECT_EQ(execValue("/a\\b"), R"("/a\\\\b")");  // a backslash becomes four
  EXPECT_EQ(execValue("/100%/n"), "\"/100%%/n\"");
  EXPECT_EQ(execValue("/bad\nname"), std::nullopt);
}

TEST(DesktopEntryTest, RewrittenOnlyWhenMissingOrPointingElsewhere) {
  auto here = *desktopEntryText("누리솔", "/opt/누리솔.app/nurisol", "/opt/누리솔.app/icon.svg");
  auto there = *desktopEntryText("누리솔", "/old/누리솔.app/nurisol", "/old/누리솔.app/icon.svg");
  EXPECT_TRUE(desktopEntryNeedsWrite(std::nullopt, here));
  EXPECT_TRUE(desktopEntryNeedsWrite(there, here));
  EXPECT_FALSE(desktopEntryNeedsWrite(here, here));
  // A user's other edits to an entry that starts this app are left alone.
  EXPECT_FALSE(desktopEntryNeedsWrite(here + "NoDisplay=true\n", here));
  // An Exec line outside the main group does not count.
  EXPECT_TRUE(
      desktopEntryNeedsWrite("[Desktop Action x]\nExec=\"/opt/누리솔.app/nurisol\"\n", here));
}

TEST(DesktopEntryTest, RegisterWritesAValidEntryOnce) {
  auto dir = std::filesystem::path(testing::TempDir()) / "apps-register";
  std::filesystem::remove_all(dir);
  registerDesktopEntry(dir, "누리솔", "/opt/누리솔.app/nurisol", "/opt/누리솔.app/icon.svg");
  auto file = dir / "kr.nurisol.Desktop.desktop";
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("\nExec=\"/opt/누리솔.app/nurisol\"\n"), std::string::npos);
  EXPECT_NE(text.str().find("\nName=누리솔\n"), std::string::npos);
  EXPECT_NE(text.str().find("\nStartupWMClass=kr.nurisol.Desktop\n"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);  // no temp left

  // Another install location takes the entry over.
  registerDesktopEntry(dir, "누리솔", "/new/누리솔.app/nurisol", "/new/누리솔.app/icon.svg");
  std::ifstream again(file);
  std::stringstream text2;
  text2 << again.rdbuf();
  EXPECT_NE(text2.str().find("Exec=\"/new/누리솔.app/nurisol\""), std::string::npos);
}

}  // namespace
}  // namespace nurisol
