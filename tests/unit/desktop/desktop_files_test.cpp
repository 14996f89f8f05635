/*
 * Checks how the app puts its menu entry, icon and D-Bus service file into the user's data folder,
 * and when it takes them away. registrationFor picks the action from a few facts, and
 * updateDesktopFiles carries it out on disk. In between, filesToWrite decides which files are
 * stale and isLeftover which ones may go, both judging by the program a file starts and whether it
 * still exists. The decisions are tested with made-up facts, the updates in a scratch folder.
 */
#include "desktop/desktop_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "base/text_file.h"
#include "desktop/desktop_entry.h"
#include "scratch_dir.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;

// A missing file reads as empty text, so a comparison fails with a message instead of the test
// throwing.
std::string readAll(const fs::path& file) { return readTextFile(file).value_or(""); }

TEST(DesktopFilesTest, OnlyAFolderInstallRegistersAndOnlyWithoutASystemEntry) {
  struct Case {
    const char* what;
    RegistrationFacts facts;  // channel, selftest, installed folder, system entry
    Registration registration;
  };
  // A folder install registers only when all three facts agree: no self-test, an installed folder
  // and no system entry. For a package just the self-test matters; otherwise it clears leftovers
  // whatever the other two say.
  const Case cases[] = {
      {"installed folder", {Channel::Folder, false, true, false}, Registration::Register},
      {"self-test", {Channel::Folder, true, true, false}, Registration::None},
      {"build tree", {Channel::Folder, false, false, false}, Registration::None},
      {"system entry", {Channel::Folder, false, true, true}, Registration::None},
      {"package", {Channel::Package, false, true, true}, Registration::RemoveLeftovers},
      {"package, no system entry",
       {Channel::Package, false, true, false},
       Registration::RemoveLeftovers},
      {"package from a build tree",
       {Channel::Package, false, false, false},
       Registration::RemoveLeftovers},
      {"package self-test", {Channel::Package, true, true, true}, Registration::None},
  };
  for (const auto& c : cases) EXPECT_EQ(registrationFor(c.facts), c.registration) << c.what;
}

TEST(DesktopFilesTest, SystemDataFoldersFollowXdgDataDirs) {
  const std::vector<fs::path> standard{"/usr/local/share", "/usr/share"};
  // Relative and empty parts are dropped, and if nothing is left the standard folders apply. The
  // trailing slash of "/b/" is kept, and it counts: as paths, "/b/" and "/b" compare unequal.
  const std::pair<std::optional<std::string>, std::vector<fs::path>> cases[] = {
      {std::nullopt, standard},
      {"", standard},
      {":", standard},
      {"relative", standard},
      {"/opt/share", {"/opt/share"}},
      {"/a:relative::/b/", {"/a", "/b/"}},
  };
  for (const auto& [value, folders] : cases) {
    // Other names read as unset, so looking up the wrong variable would give the standard folders
    // and fail the last two cases.
    auto env = [&value](const char* name) -> std::optional<std::string> {
      return std::string(name) == "XDG_DATA_DIRS" ? value : std::nullopt;
    };
    EXPECT_EQ(systemDataFolders(env), folders) << value.value_or("(unset)");
  }
  EXPECT_EQ(desktopFilesIn("/d").entry, "/d/applications/kr.nurisol.Desktop.desktop");
  EXPECT_EQ(desktopFilesIn("/d").icon, "/d/icons/hicolor/scalable/apps/kr.nurisol.Desktop.svg");
  EXPECT_EQ(desktopFilesIn("/d").service, "/d/dbus-1/services/kr.nurisol.Desktop.service");
}

// The entry is judged first. If its program is gone or cannot be read, all three files are
// written, even over a living copy's service file. If it starts another living copy, nothing is
// touched, not even to add a missing icon. If it is ours, the icon is added when missing and the
// service file is replaced when it is missing, unreadable or names a deleted program.
TEST(DesktopFilesTest, EachFileIsWrittenOnlyWhenMissingOrStale) {
  const std::string me = "/home/u/앱/누리솔.app/nurisol";
  const std::string other = "/home/u/다른/누리솔.app/nurisol";
  const std::string gone = "/home/u/지운/누리솔.app/nurisol";
  // Stands in for the disk: two copies of the app exist, and the third path is that of a deleted
  // one.
  const std::set<std::string> existing{me, other};
  auto exists = [&existing](const std::string& p) { return existing.count(p) > 0; };
  auto entry = [](const std::string& program) { return *userEntryText("누리솔", program); };
  auto service = [](const std::string& program) { return *serviceFileText(program); };
  struct Case {
    const char* what;
    InstalledFiles installed;  // entry, service, icon
    // The order differs from the line above: here the icon comes second and the service last. With
    // the entry ours, the icon present and the service naming the deleted copy, only the last flag
    // is true.
    FileWrites writes;         // entry, icon, service
  };
  const Case cases[] = {
      {"none yet", {std::nullopt, std::nullopt, false}, {true, true, true}},
      {"all ours", {entry(me), service(me), true}, {false, false, false}},
      {"ours, icon missing", {entry(me), service(me), false}, {false, true, false}},
      {"ours, service missing", {entry(me), std::nullopt, true}, {false, false, true}},
      {"ours, service of a deleted folder", {entry(me), service(gone), true}, {false, false, true}},
      {"ours, service of another copy", {entry(me), service(other), true}, {false, false, false}},
      {"a deleted folder's", {entry(gone), service(gone), true}, {true, true, true}},
      {"a deleted folder's entry, another's service",
       {entry(gone), service(other), true},
       {true, true, true}},
      {"another copy's", {entry(other), service(other), true}, {false, false, false}},
      {"another copy's entry alone", {entry(other), std::nullopt, false}, {false, false, false}},
      {"an entry starting a name on PATH",
       {"[Desktop Entry]\nExec=nurisol\n", std::nullopt, false},
       {false, false, false}},
      {"an entry without Exec",
       {"[Desktop Entry]\nName=x\n", service(me), true},
       {true, true, true}},
      {"a service file without Exec",
       {entry(me), "[D-BUS Service]\nName=x\n", true},
       {false, false, true}},
  };
  for (const auto& c : cases) EXPECT_EQ(filesToWrite(c.installed, me, exists), c.writes) << c.what;
}

// A program inside the package's own folder makes the file a leftover although that program
// exists. Elsewhere only an absolute path that no longer exists does: the bare name "nurisol" is
// not in the set either, but it may be found on PATH, so its file is kept.
TEST(DesktopFilesTest, ThePackageRemovesUserFilesOfItsOwnFolderOrOfDeletedOnes) {
  const fs::path appFolder = "/usr/lib/nurisol/누리솔.app";
  const std::set<std::string> existing{"/usr/lib/nurisol/누리솔.app/nurisol",
                                       "/home/u/앱/누리솔.app/nurisol"};
  auto exists = [&existing](const std::string& p) { return existing.count(p) > 0; };
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"/usr/lib/nurisol/누리솔.app/nurisol", true},  // an earlier build's own registration
      {"/home/u/지운/누리솔.app/nurisol", true},      // its folder was deleted
      {"/home/u/앱/누리솔.app/nurisol", false},       // a folder install the user keeps
      {"nurisol", false},
      {std::nullopt, false},
  };
  for (const auto& [program, leftover] : cases)
    EXPECT_EQ(isLeftover(program, appFolder, exists), leftover) << program.value_or("(none)");
}

// The path must survive the quoting and come back unchanged, and the service flag must stand
// outside the quotes as an argument of its own. The last check reads an unquoted path, as a file
// from elsewhere may have it.
TEST(DesktopFilesTest, TheServiceFileStartsTheExecutableAsAService) {
  const std::string programs[] = {"/home/u/내 앱/누리솔.app/nurisol", "/it's/n", "/a\"b$c\\d"};
  for (const auto& program : programs) {
    auto text = serviceFileText(program);
    ASSERT_TRUE(text) << program;
    EXPECT_EQ(serviceProgram(*text), program);
    EXPECT_EQ(groupValue(*text, "[D-BUS Service]", "Name"), "kr.nurisol.Desktop");
    EXPECT_TRUE(groupValue(*text, "[D-BUS Service]", "Exec")->ends_with(" --gapplication-service"));
  }
  EXPECT_EQ(serviceFileText("/bad\nname"), std::nullopt);
  EXPECT_EQ(serviceProgram("[D-BUS Service]\nName=kr.nurisol.Desktop\n"
                           "Exec=/usr/bin/nurisol --gapplication-service\n"),
            "/usr/bin/nurisol");
}

// An installed app in a scratch folder, with the icon beside the executable. The root is declared
// first because the other paths are built from it. The data folder is not created here, so
// registering has to create it, and its absence shows that nothing was written.
struct Installed {
  ScratchDir root{"desktop-files"};
  DesktopFiles files = desktopFilesIn(root / "data");
  fs::path executable = root / "apps" / "누리솔.app" / "nurisol";
  fs::path icon = executable.parent_path() / "kr.nurisol.Desktop.svg";
  Installed() {
    // The folder has to come first: an ofstream does not create missing parent folders, and would
    // fail without a word.
    fs::create_directories(executable.parent_path());
    std::ofstream(executable) << "#!/bin/sh\n";
    fs::permissions(executable, fs::perms::owner_all);
    std::ofstream(icon) << "<svg/>";
  }
  void update(Registration registration) {
    updateDesktopFiles(registration, files, "누리솔", executable, icon);
  }
};

TEST(DesktopFilesTest, RegisteringWritesTheThreeFilesOnceAndReplacesAStaleEntry) {
  Installed app;
  app.update(Registration::Register);
  auto entry = readAll(app.files.entry);
  EXPECT_EQ(entryProgram(entry), app.executable.string());
  EXPECT_EQ(mainGroupValue(entry, "Icon"), "kr.nurisol.Desktop");
  EXPECT_EQ(readAll(app.files.icon), "<svg/>");
  EXPECT_EQ(serviceProgram(readAll(app.files.service)), app.executable.string());

  // A second launch leaves them as they are, the user's own edits included.
  for (const auto& file : {app.files.entry, app.files.icon, app.files.service})
    std::ofstream(file, std::ios::app) << "\n# kept\n";
  // The appended lines leave the program of the entry and of the service readable, so both still
  // count as ours and nothing is rewritten.
  app.update(Registration::Register);
  for (const auto& file : {app.files.entry, app.files.icon, app.files.service})
    EXPECT_TRUE(readAll(file).ends_with("\n# kept\n")) << file;

  // After the folder moved away, the entry it left is replaced by the new place's.
  std::ofstream(app.files.entry) << *userEntryText("누리솔", "/gone/누리솔.app/nurisol");
  // The entry's program does not exist, so all three files are written anew. That is why the icon
  // and the service file below have lost their appended line.
  app.update(Registration::Register);
  EXPECT_EQ(entryProgram(readAll(app.files.entry)), app.executable.string());
  EXPECT_EQ(readAll(app.files.icon), "<svg/>");
  EXPECT_EQ(readAll(app.files.service), *serviceFileText(app.executable.string()));

  for (auto none : {Registration::None, Registration::RemoveLeftovers}) {
    Installed fresh;
    fresh.update(none);
    EXPECT_FALSE(fs::exists(fresh.root / "data")) << static_cast<int>(none);
  }
}

// The two files go for different reasons: the entry starts the program in this app's own folder,
// and the service file one that no longer exists.
TEST(DesktopFilesTest, RemovingLeftoversKeepsAnotherCopysFiles) {
  Installed app;
  fs::create_directories(app.files.entry.parent_path());
  fs::create_directories(app.files.service.parent_path());
  std::ofstream(app.files.entry) << *userEntryText("누리솔", app.executable.string());
  std::ofstream(app.files.service) << *serviceFileText("/gone/누리솔.app/nurisol");
  app.update(Registration::RemoveLeftovers);
  EXPECT_FALSE(fs::exists(app.files.entry));
  EXPECT_FALSE(fs::exists(app.files.service));

  const std::string kept = *userEntryText("누리솔", (app.root / "sh").string());
  std::ofstream(app.files.entry) << kept;
  // Puts a real program where the kept entry points, outside the app's folder. Without it the
  // entry would name a deleted copy and be removed.
  fs::copy_file("/bin/sh", app.root / "sh");
  app.update(Registration::RemoveLeftovers);
  EXPECT_EQ(readAll(app.files.entry), kept);
}

}  // namespace
}  // namespace nurisol
