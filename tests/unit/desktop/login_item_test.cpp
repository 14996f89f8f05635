/*
 * Checks starting the app at login through a file in the XDG autostart folder. autostartFile finds
 * the file, loginLaunch picks the program and icon for it, and registerLogin, upgradeLogin and
 * unregisterLogin change it, returning an error text or nothing on success. The file is the only
 * state: loginOn reads it again each time, so a switch made by the desktop or by hand counts too.
 * The file operations work on real files in scratch folders.
 */
#include "desktop/login_item.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "base/text_file.h"
#include "desktop/desktop_entry.h"
#include "scratch_dir.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

std::string readAll(const fs::path& file) { return readTextFile(file).value_or(""); }

TEST(LoginItemTest, AutostartFileFollowsXdgConfigHome) {
  using Env = std::map<std::string, std::string>;
  // A relative XDG_CONFIG_HOME is ignored just like an unset one, and the path falls back to
  // .config in the home folder.
  const std::pair<Env, fs::path> cases[] = {
      {{{"XDG_CONFIG_HOME", "/p/conf"}}, "/p/conf/autostart/kr.nurisol.Desktop.desktop"},
      {{{"XDG_CONFIG_HOME", "conf"}}, "/home/u/.config/autostart/kr.nurisol.Desktop.desktop"},
      {{}, "/home/u/.config/autostart/kr.nurisol.Desktop.desktop"},
  };
  for (const auto& [vars, expected] : cases) {
    auto env = [&vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(autostartFile(env, "/home/u"), expected);
  }
}

TEST(LoginItemTest, OnOnlyWhenPresentAndNotHidden) {
  ScratchDir dir("login-on");
  const std::string head = "[Desktop Entry]\nType=Application\nExec=\"/opt/누리솔.app/nurisol\"\n";
  // Spaces around the value and a carriage return at the line's end do not hide a "true". Keys in
  // another group do not count, and the GNOME key switches the entry off just as Hidden does.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {std::nullopt, false},
      {head, true},
      {head + "Hidden=false\n", true},
      {head + "Hidden=true\n", false},
      {head + "Hidden = true \n", false},
      {head + "Hidden=true\r\n", false},
      {head + "Hidden=true\nHidden=false\n", true},  // the last assignment counts
      {head + "[Desktop Action x]\nHidden=true\n", true},
      {head + "X-GNOME-Autostart-enabled=false\n", false},
      {head + "X-GNOME-Autostart-enabled=true\n", true},
  };
  for (const auto& [content, on] : cases) {
    auto file = dir / "kr.nurisol.Desktop.desktop";
    // Removing the file first gives the case without content a folder that really has none, and
    // not the file of the case before.
    fs::remove(file);
    if (content) std::ofstream(file) << *content;
    EXPECT_EQ(loginOn(file), on) << content.value_or("(no file)");
  }
}

TEST(LoginItemTest, RegisterWritesAnEntryForTheRunningAppAndUnregisterRemovesIt) {
  ScratchDir dir("login-roundtrip");
  auto file = dir / "config" / "autostart" / "kr.nurisol.Desktop.desktop";
  const std::string program = "/home/u/내 앱/누리솔.app/nurisol";

  EXPECT_FALSE(loginOn(file));
  // Neither the config nor the autostart folder exists yet, so registering has to create both.
  EXPECT_EQ(registerLogin(file, "누리솔", loginLaunch(Channel::Folder, program)), std::nullopt);
  EXPECT_TRUE(loginOn(file));
  auto text = readAll(file);
  EXPECT_EQ(text.substr(0, 16), "[Desktop Entry]\n");
  EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
  EXPECT_NE(text.find("\nName=누리솔\n"), std::string::npos);
  // In the background: no window, so no startup notification to wait for.
  EXPECT_NE(text.find("\nExec=\"/home/u/내 앱/누리솔.app/nurisol\" --hidden\n"), std::string::npos);
  EXPECT_NE(text.find("\nStartupNotify=false\n"), std::string::npos);
  EXPECT_NE(text.find("\nIcon=/home/u/내 앱/누리솔.app/kr.nurisol.Desktop.svg\n"),
            std::string::npos);
  // Counts the entries of the folder: the autostart file and nothing beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), {}), 1);  // no temp left

  EXPECT_EQ(unregisterLogin(file), std::nullopt);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(loginOn(file));
  // Switching off twice is no error, since the wanted state is already there.
  EXPECT_EQ(unregisterLogin(file), std::nullopt);  // already off

  // A hidden entry, or one left by a copy of the app elsewhere, is replaced in full.
  std::ofstream(file) << "[Desktop Entry]\nType=Application\nExec=/old/nurisol\nHidden=true\n";
  EXPECT_FALSE(loginOn(file));
  EXPECT_EQ(
      registerLogin(file, "누리솔", loginLaunch(Channel::Folder, "/opt/a$b/누리솔.app/nurisol")),
      std::nullopt);
  EXPECT_TRUE(loginOn(file));
  // Checks for what must be gone as well as for what is new: a remaining Hidden line would keep
  // the login item off, and the old path would start the other copy.
  text = readAll(file);
  EXPECT_EQ(text.find("Hidden"), std::string::npos);
  EXPECT_EQ(text.find("/old/"), std::string::npos);
  // The dollar sign needs escaping in Exec, so the expected text is built with execValue instead
  // of being spelled out.
  EXPECT_NE(text.find("\nExec=" + *execValue("/opt/a$b/누리솔.app/nurisol") + " --hidden\n"),
            std::string::npos);
}

// Entries of earlier builds opened the window at login: switched on and starting this app,
// they are rewritten to start it in the background; anything else is left alone.
TEST(LoginItemTest, EarlierEntriesAreUpgradedToStartInTheBackground) {
  const LoginLaunch launch{"/opt/누리솔.app/nurisol", "/opt/누리솔.app/kr.nurisol.Desktop.svg"};
  const std::string head = "[Desktop Entry]\nType=Application\n";
  // The file checks below pick cases by position, 0 for one that is upgraded and 3 for one
  // switched off, so new cases belong at the end.
  const std::pair<std::string, bool> cases[] = {
      {head + "Exec=\"/opt/누리솔.app/nurisol\"\n", true},
      {head + "Exec=\"/opt/누리솔.app/nurisol\"\nX-GNOME-Autostart-enabled=true\n", true},
      {head + "Exec=\"/opt/누리솔.app/nurisol\" --hidden\n", false},
      {head + "Exec=\"/opt/누리솔.app/nurisol\"\nHidden=true\n", false},
      {head + "Exec=\"/opt/누리솔.app/nurisol\"\nX-GNOME-Autostart-enabled=false\n", false},
      {head + "Exec=\"/home/u/누리솔.app/nurisol\"\n", false},  // another copy
      {head, false},
  };
  for (const auto& [text, upgrade] : cases)
    EXPECT_EQ(loginEntryNeedsUpgrade(text, launch), upgrade) << text;

  ScratchDir dir("login-upgrade");
  auto file = dir / "kr.nurisol.Desktop.desktop";
  std::ofstream(file) << cases[0].first;
  EXPECT_EQ(upgradeLogin(file, "누리솔", launch), std::nullopt);
  // The upgrade keeps the program and adds the flag, so the same entry would not be upgraded a
  // second time.
  EXPECT_EQ(mainGroupValue(readAll(file), "Exec"), "\"/opt/누리솔.app/nurisol\" --hidden");
  std::ofstream(file) << cases[3].first;  // switched off: stays so
  EXPECT_EQ(upgradeLogin(file, "누리솔", launch), std::nullopt);
  EXPECT_EQ(readAll(file), cases[3].first);
  // Having no entry is not a failure, and the upgrade must not create one: that would switch on a
  // login start the user never asked for.
  EXPECT_EQ(upgradeLogin(dir / "missing.desktop", "누리솔", launch), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "missing.desktop"));
}

TEST(LoginItemTest, ThePackageStartsItsLauncherOnPathAtLogin) {
  const LoginLaunch folderApp{"/home/u/앱/누리솔.app/nurisol",
                              "/home/u/앱/누리솔.app/kr.nurisol.Desktop.svg"};
  struct Case {
    Channel channel;
    const char* executable;
    LoginLaunch launch;
  };
  // A package's executable in prefix/lib/nurisol maps to the launcher prefix/bin/nurisol, so
  // /usr/local/lib gives /usr/local/bin, and the icon is a theme name. Any other place, such as
  // /usr/lib/other, keeps the executable and the icon file beside it. A folder install does so
  // too, even at the very path a package would use.
  const Case cases[] = {
      {Channel::Package,
       "/usr/lib/nurisol/누리솔.app/nurisol",
       {"/usr/bin/nurisol", "kr.nurisol.Desktop"}},
      {Channel::Package,
       "/usr/local/lib/nurisol/누리솔.app/nurisol",
       {"/usr/local/bin/nurisol", "kr.nurisol.Desktop"}},
      // Not where a package puts it: the executable itself still starts.
      {Channel::Package,
       "/opt/누리솔.app/nurisol",
       {"/opt/누리솔.app/nurisol", "/opt/누리솔.app/kr.nurisol.Desktop.svg"}},
      {Channel::Package,
       "/usr/lib/other/누리솔.app/nurisol",
       {"/usr/lib/other/누리솔.app/nurisol", "/usr/lib/other/누리솔.app/kr.nurisol.Desktop.svg"}},
      {Channel::Folder, "/home/u/앱/누리솔.app/nurisol", folderApp},
      {Channel::Folder,
       "/usr/lib/nurisol/누리솔.app/nurisol",
       {"/usr/lib/nurisol/누리솔.app/nurisol",
        "/usr/lib/nurisol/누리솔.app/kr.nurisol.Desktop.svg"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(loginLaunch(c.channel, c.executable), c.launch) << c.executable;

  auto entry = *autostartEntryText("누리솔", {"/usr/bin/nurisol", "kr.nurisol.Desktop"});
  EXPECT_EQ(mainGroupValue(entry, "Exec"), "\"/usr/bin/nurisol\" --hidden");
  EXPECT_EQ(mainGroupValue(entry, "Icon"), "kr.nurisol.Desktop");
  // The session starts the program itself, with or without a D-Bus service file.
  EXPECT_EQ(mainGroupValue(entry, "DBusActivatable"), "false");
  EXPECT_EQ(mainGroupValue(entry, "X-GNOME-Autostart-enabled"), "true");
}

TEST(LoginItemTest, FailuresComeBackAsTextAndChangeNothing) {
  ScratchDir dir("login-fail");
  // A plain file named config makes it impossible to create the folder below it. Unlike file
  // permissions, this also stops a test run as root.
  std::ofstream(dir / "config") << "a file where the folder should be";
  auto blocked = dir / "config" / "autostart" / "kr.nurisol.Desktop.desktop";
  auto error = registerLogin(blocked, "누리솔", {"/opt/누리솔.app/nurisol", "kr.nurisol.Desktop"});
  ASSERT_TRUE(error);
  EXPECT_FALSE(error->empty());
  EXPECT_FALSE(loginOn(blocked));
  // Differs from an entry that is merely absent, which counts as already off: here a part of the
  // path is not a folder, and that is reported.
  EXPECT_TRUE(unregisterLogin(blocked).has_value());  // its folder is a file
  // The line break cannot be written in an Exec value, so registering fails before any file
  // appears.
  EXPECT_TRUE(registerLogin(dir / "ok.desktop", "누리솔", {"/opt/bad\nname", "kr.nurisol.Desktop"})
                  .has_value());
  EXPECT_FALSE(fs::exists(dir / "ok.desktop"));

  // The system's reason comes first, and the advice on what to check follows on its own line.
  EXPECT_EQ(loginFailureAlert("Permission denied"),
            (AlertText{"설정을 못 바꿨어요",
                       "Permission denied\n홈 폴더의 .config/autostart 폴더에 쓸 수 있는지 확인한 "
                       "뒤 다시 해 주세요.",
                       {}}));
}

}  // namespace
}  // namespace nurisol
