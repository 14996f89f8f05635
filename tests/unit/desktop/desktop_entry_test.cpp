/*
 * Checks the text of desktop entries in both directions. execValue turns a path into an Exec
 * value, desktopEntryText builds a whole entry around it, and entryProgram and mainGroupValue read
 * such text back. Input that cannot be written on one line gives no value instead of a damaged
 * entry.
 */
#include "desktop/desktop_entry.h"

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
  // Quoting doubles the backslash, and escaping the value as a string doubles both again.
  EXPECT_EQ(execValue("/a\\b"), R"("/a\\\\b")");  // a backslash becomes four
  // A single percent sign would start a field code such as %U, so it is doubled.
  EXPECT_EQ(execValue("/100%/n"), "\"/100%%/n\"");
  EXPECT_EQ(execValue("/bad\nname"), std::nullopt);
}

// The single quote in "/it's/n" has to stay an ordinary character inside the double quotes,
// although the reader also accepts single quotes around a path.
TEST(DesktopEntryTest, TheProgramReadBackIsTheOneWritten) {
  const std::string programs[] = {
      "/opt/누리솔.app/nurisol", "/my apps/n", "/a\"b`c$d", "/a\\b", "/100%/n", "/it's/n"};
  for (const auto& program : programs) {
    auto entry = desktopEntryText("누리솔", program, "kr.nurisol.Desktop", true);
    ASSERT_TRUE(entry) << program;
    EXPECT_EQ(entryProgram(*entry), program);
  }
}

TEST(DesktopEntryTest, ProgramOfEntriesWrittenByOthers) {
  // String escapes are undone before the value is split into words, so \s ends an unquoted path
  // just as a typed space does.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"[Desktop Entry]\nExec=nurisol\n", "nurisol"},
      {"[Desktop Entry]\nExec=/usr/bin/nurisol %U\n", "/usr/bin/nurisol"},
      {"[Desktop Entry]\nExec = \"/opt/my app/nurisol\" --x\n", "/opt/my app/nurisol"},
      {"[Desktop Entry]\nExec=/opt/my\\sapp/nurisol\n", "/opt/my"},  // \s is a space
      {"[Desktop Entry]\nExec='/opt/my app/n' --x\n", "/opt/my app/n"},
      {"[Desktop Entry]\nExec=\"/opt/open\n", std::nullopt},  // quote left open
      {"[Desktop Entry]\nExec=\n", std::nullopt},
      {"[Desktop Entry]\nName=x\n", std::nullopt},
      {"[Desktop Action x]\nExec=/opt/n\n", std::nullopt},  // not the main group
      {"[Desktop Entry]\nExec=/a\n[Desktop Action x]\nExec=/b\n", "/a"},
  };
  for (const auto& [entry, program] : cases) EXPECT_EQ(entryProgram(entry), program) << entry;
}

TEST(DesktopEntryTest, ActivationFollowsTheCaller) {
  auto activatable =
      *desktopEntryText("누리솔", "/opt/누리솔.app/nurisol", "kr.nurisol.Desktop", true);
  auto plain = *desktopEntryText("누리솔", "/opt/누리솔.app/nurisol", "/opt/i.svg", false);
  EXPECT_EQ(mainGroupValue(activatable, "DBusActivatable"), "true");
  EXPECT_EQ(mainGroupValue(activatable, "Icon"), "kr.nurisol.Desktop");
  EXPECT_EQ(mainGroupValue(plain, "DBusActivatable"), "false");
  // The window class stays the app id even when the icon is given as a path.
  EXPECT_EQ(mainGroupValue(plain, "StartupWMClass"), "kr.nurisol.Desktop");
  EXPECT_EQ(desktopEntryText("누리솔", "/opt/n", "/bad\nicon", false), std::nullopt);
}

}  // namespace
}  // namespace nurisol
