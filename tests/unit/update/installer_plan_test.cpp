#include "update/installer_plan.h"

#include <archive_entry.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/process.h"
#include "scratch_dir.h"
#include "signing_keys.h"
#include "test_files.h"
#include "zip_entries.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;
using testing_support::ScratchDir;
using namespace std::chrono_literals;
using testing_support::KeyPair;
using testing_support::kGoodBundle;
using testing_support::makeZip;
using testing_support::names;
using testing_support::newKeyPair;
using testing_support::readAll;
using testing_support::sign;
using testing_support::snapshot;
using testing_support::writeFile;
using testing_support::ZipEntry;

TEST(InstallerTest, WorkingFolderTextsAndTempFolder) {
  EXPECT_EQ(workFolderAt("/run/user/1000/nurisol-update-Ab3xYz", "누리솔"),
            (WorkFolder{"/run/user/1000/nurisol-update-Ab3xYz",
                        "/run/user/1000/nurisol-update-Ab3xYz/u.zip",
                        "/run/user/1000/nurisol-update-Ab3xYz/x",
                        "/run/user/1000/nurisol-update-Ab3xYz/x/누리솔.app"}));
  EXPECT_EQ(progressTitle("누리솔"), "누리솔 — 새 판 받는 중…");
  EXPECT_EQ(installFailureAlert("풀기 실패"), (AlertText{"업데이트 실패", "풀기 실패", {}}));

  using Env = std::map<std::string, std::string>;
  // XDG_RUNTIME_DIR comes before TMPDIR, and /tmp is the last resort. A value that is relative,
  // such as "run", or empty is passed over as if it were not set.
  const std::pair<Env, fs::path> temps[] = {
      {{{"XDG_RUNTIME_DIR", "/run/user/7"}, {"TMPDIR", "/var/tmp"}}, "/run/user/7"},
      {{{"XDG_RUNTIME_DIR", "run"}, {"TMPDIR", "/var/tmp"}}, "/var/tmp"},
      {{{"TMPDIR", ""}}, "/tmp"},
      {{}, "/tmp"},
  };
  for (const auto& [vars, expected] : temps) {
    auto env = [&vars](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      return it == vars.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(userTempFolder(env), expected);
  }
}

TEST(InstallerTest, EachWorkingFolderIsNewUnguessableAndPrivate) {
  ScratchDir dir("workfolder");
  // A set-group-id parent hands its bit down to new folders; the working folder drops it.
  fs::create_directories(dir / "tmp");
  fs::permissions(dir / "tmp", fs::perms(02777));
  auto first = makeWorkFolder(dir / "tmp", "누리솔");
  auto second = makeWorkFolder(dir / "tmp", "누리솔");
  // Both results are dereferenced below, so the test has to stop here if either is missing.
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->folder, second->folder);
  for (const auto& work : {*first, *second}) {
    EXPECT_EQ(work, workFolderAt(work.folder, "누리솔"));
    EXPECT_EQ(work.folder.parent_path(), dir / "tmp");
    auto folderName = work.folder.filename().string();
    EXPECT_TRUE(folderName.starts_with("nurisol-update-")) << folderName;
    // The six X characters stand for the part that differs from folder to folder, so only the
    // length can be compared.
    EXPECT_EQ(folderName.size(), std::string("nurisol-update-XXXXXX").size());
    // A name made from the process id could be worked out beforehand by another user.
    EXPECT_NE(folderName, "nurisol-update-" + std::to_string(getpid()));
    EXPECT_TRUE(fs::is_empty(work.folder));
    EXPECT_TRUE(isPrivateFolder(work.folder)) << work.folder;
  }
  // Parent folders that do not exist yet are created on the way.
  EXPECT_TRUE(makeWorkFolder(dir / "made" / "on the way", "누리솔"));

  writeFile(dir / "a file", "");
  EXPECT_FALSE(makeWorkFolder(dir / "a file", "누리솔"));
  // A relative temp folder is refused before anything is created; the next check would find a
  // folder left in the working directory.
  EXPECT_FALSE(makeWorkFolder("relative/tmp", "누리솔"));
  EXPECT_FALSE(fs::exists("relative"));
}

TEST(InstallerTest, OnlyARealFolderOfTheUserWithMode0700IsPrivate) {
  ScratchDir dir("private");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    bool isPrivate;
  };
  // Returns a function that makes a folder with the given mode. The mode is set after creation
  // because create_directory is subject to the umask.
  auto folder = [](fs::perms mode) {
    return [mode](const fs::path& p) {
      fs::create_directory(p);
      fs::permissions(p, mode);
    };
  };
  // The mode has to be exactly 0700. A stricter 0500 fails as well, and so does 01700, where only
  // the sticky bit is added.
  const Case cases[] = {
      {"0700", folder(fs::perms(0700)), true},
      {"0750", folder(fs::perms(0750)), false},
      {"0701", folder(fs::perms(0701)), false},
      {"0777", folder(fs::perms(0777)), false},
      {"0500", folder(fs::perms(0500)), false},
      {"sticky 0700", folder(fs::perms(01700)), false},
      {"a link to a private folder",
       [&](const fs::path& p) {
         // The target would pass by itself, so a refusal shows that the link is not followed.
         folder(fs::perms(0700))(dir / "real");
         fs::create_directory_symlink(dir / "real", p);
       },
       false},
      {"a file", [](const fs::path& p) { writeFile(p, "", fs::perms(0700)); }, false},
      {"nothing", [](const fs::path&) {}, false},
  };
  for (const auto& c : cases) {
    auto path = dir / c.what;
    c.make(path);
    EXPECT_EQ(isPrivateFolder(path), c.isPrivate) << c.what;
  }
  if (geteuid() == 0) {  // only root can give a folder away
    folder(fs::perms(0700))(dir / "another user's");
    // The mode stays 0700, so the owner alone decides the result.
    ASSERT_EQ(chown((dir / "another user's").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(isPrivateFolder(dir / "another user's"));
  }
}

// kGoodBundle without the entry `name`, with `entry` in place of the one of its name, or with
// more entries.
std::vector<ZipEntry> without(const std::string& name) {
  std::vector<ZipEntry> entries;
  // A name that is not in the bundle removes nothing, so a misspelt one would give the full, good
  // bundle.
  for (const auto& e : kGoodBundle)
    if (e.name != name) entries.push_back(e);
  return entries;
}

std::vector<ZipEntry> replaced(const ZipEntry& entry) {
  std::string name = entry.name;
  // Folder entries end in a slash and file entries do not. "누리솔.app/nurisol-main/" is cut to
  // "누리솔.app/nurisol-main", so a folder can take the place of the file of that name.
  if (name.ends_with('/')) name.pop_back();
  auto entries = without(name);
  entries.push_back(entry);
  return entries;
}

std::vector<ZipEntry> with(const std::vector<ZipEntry>& more) {
  auto entries = kGoodBundle;
  // The extra entries go last, after the app folder and the files they may refer to.
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

// An installed app and a downloaded archive, for the whole file work after the download.
struct InstallSite {
  // The members are initialised in the order they are declared, and later ones use earlier ones:
  // root needs scratch, and installed and work need root. Keep this order when adding fields.
  ScratchDir scratch{"install"};
  fs::path root = scratch.path();
  KeyPair key = newKeyPair();
  fs::path installed = root / "apps" / "누리솔.app";
  // workFolderAt is given a fixed name here, so that tests can predict the paths; the constructor
  // creates the folder itself.
  WorkFolder work = workFolderAt(root / "tmp" / "nurisol-update-Ab3xYz", "누리솔");
  InstallSite() {
    writeFile(installed / "nurisol", "#!/bin/sh\necho old\n", fs::perms(0755));
    writeFile(installed / "Info.json", R"({"CFBundleVersion": "10"})");
    fs::create_directories(work.folder);
    // Without this the umask would decide the mode, and prepareHandover refuses a working folder
    // that is not private.
    fs::permissions(work.folder, fs::perms(0700));
  }
  // The running app is build 10 and the manifest offered build 11, as kGoodBundle says.
  InstallInputs inputs(const fs::path& download, const std::string& sig) const {
    // The values are matched to the fields by position, so a change in the order of InstallInputs
    // has to be followed here. 4242 stands for the process id of the running app; it only has to
    // turn up in the command, as the tests using this site never run that command.
    return {work,     download, std::nullopt, sig, key.publicKey, installed / "nurisol",
            "누리솔", 4242,     10,           11};
  }
};

TEST(InstallerTest, EveryFailingStepGivesItsReasonAndLeavesTheAppAlone) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;  // empty: an HTML page instead of a zip
    bool goodSignature = true;
    bool appInParentThatIsGone = false;
    std::string reason;
  };
  // Whatever is wrong with the download, the user sees the same sentence; only the unwritable app
  // folder has its own. The text therefore does not tell which check refused a case, so each row
  // should have just one thing wrong with it.
  const Case cases[] = {
      {"signed by another key", kGoodBundle, false, false, "받은 파일이 이상해요"},
      {"an HTML page", {}, true, false, "받은 파일이 이상해요"},
      {"another bundle name",
       {{"Nurisol.app/", AE_IFDIR, "", 0755}, {"Nurisol.app/nurisol", AE_IFREG, "x", 0755}},
       true,
       false,
       "받은 파일이 이상해요"},
      {"a bundle without the executable",
       {{"누리솔.app/", AE_IFDIR, "", 0755}, {"누리솔.app/Info.json", AE_IFREG, "{}"}},
       true,
       false,
       "받은 파일이 이상해요"},
      {"a bundle that is a link",
       {{"real/", AE_IFDIR, "", 0755},
        {"real/nurisol", AE_IFREG, "x", 0755},
        {"누리솔.app", AE_IFLNK, "real"}},
       true,
       false,
       "받은 파일이 이상해요"},
      {"an entry escaping",
       {{"../누리솔.app/nurisol", AE_IFREG, "x", 0755}},
       true,
       false,
       "받은 파일이 이상해요"},
      // An app without one of its programs would be swapped in and never start again.
      {"no nurisol-main", without("누리솔.app/nurisol-main"), true, false, "받은 파일이 이상해요"},
      {"no launcher", without("누리솔.app/nurisol"), true, false, "받은 파일이 이상해요"},
      {"nurisol-main not executable",
       replaced({"누리솔.app/nurisol-main", AE_IFREG, "#!/bin/sh\n", 0644}), true, false,
       "받은 파일이 이상해요"},
      {"nurisol-main a link to the launcher",
       replaced({"누리솔.app/nurisol-main", AE_IFLNK, "nurisol"}), true, false,
       "받은 파일이 이상해요"},
      {"nurisol-main a folder", replaced({"누리솔.app/nurisol-main/", AE_IFDIR, "", 0755}), true,
       false, "받은 파일이 이상해요"},
      // Inside the unpacking folder, outside the app: once installed it would point beside it.
      {"a link leaving the app folder",
       with({{"beside", AE_IFREG, "x"}, {"누리솔.app/up", AE_IFLNK, "../beside"}}), true, false,
       "받은 파일이 이상해요"},
      {"links leaving the app folder only together",
       with({{"누리솔.app/d/", AE_IFDIR, "", 0755},
             {"누리솔.app/d/a", AE_IFLNK, ".."},
             {"누리솔.app/d/b", AE_IFLNK, "a/.."}}),
       true, false, "받은 파일이 이상해요"},
      {"an app folder that cannot be written", kGoodBundle, true, true,
       "응용 프로그램 폴더에 쓸 권한이 없어요"},
  };
  for (const auto& c : cases) {
    InstallSite site;
    // Only the apps folder is compared, since the working folder may change during a failed
    // attempt.
    auto before = snapshot(site.root / "apps");
    auto download = site.root / "download.tmp";
    if (c.entries.empty())
      writeFile(download, "<html>502 Bad Gateway</html>");
    else
      makeZip(download, c.entries);
    // The signature covers the bytes actually downloaded, so the HTML page is correctly signed and
    // has to be refused for its content. For a bad signature a fresh key pair signs the same
    // bytes, and the site's public key does not match it.
    auto sig = sign(c.goodSignature ? site.key : newKeyPair(), readAll(download));
    auto inputs = site.inputs(download, sig);
    // The folder "gone" is never created, so there is no place beside the app to write to. The
    // download itself is good in this case.
    if (c.appInParentThatIsGone) inputs.executable = site.root / "gone" / "누리솔.app" / "nurisol";
    auto handover = prepareHandover(inputs);
    EXPECT_EQ(handover.failure, c.reason) << c.what;
    // An empty command leaves the caller nothing to start after a failure.
    EXPECT_TRUE(handover.command.empty()) << c.what;
    EXPECT_EQ(snapshot(site.root / "apps"), before) << c.what;
  }
}

// Every link of the new app is read from its own folder, whether its target exists yet or not:
// once the folder is swapped in, a link that climbs out of it points beside the installed app,
// at whatever is put there later.
TEST(InstallerTest, ALinkIsJudgedByWhereItPointsWhetherOrNotItsTargetExists) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> links;
    bool installed;
  };
  // Two paths worked through: from share/deep, "../../Info.json" climbs to the app folder and
  // stays inside. From share, "../../누리솔.app/Info.json" climbs one level above the app before
  // coming back, and is refused although it ends inside, because it depends on the name of the app
  // folder.
  const Case cases[] = {
      {"relative, inside", {{"누리솔.app/docs", AE_IFLNK, "share/../Info.json"}}, true},
      {"deep ../../ that comes back inside",
       {{"누리솔.app/share/deep/", AE_IFDIR, "", 0755},
        {"누리솔.app/share/deep/l", AE_IFLNK, "../../Info.json"}},
       true},
      {"dangling, inside", {{"누리솔.app/later", AE_IFLNK, "share/not-yet"}}, true},
      {"dangling, ../ out of the app", {{"누리솔.app/docs-link", AE_IFLNK, "../outside"}}, false},
      {"dangling, ../../ out of the app from a subfolder",
       {{"누리솔.app/share/l", AE_IFLNK, "../../outside"}},
       false},
      {"out of the app and back into a folder of its name",
       {{"누리솔.app/share/l", AE_IFLNK, "../../누리솔.app/Info.json"}},
       false},
      {"through a link that climbs out",
       {{"누리솔.app/up", AE_IFLNK, ".."}, {"누리솔.app/l", AE_IFLNK, "up/outside"}},
       false},
      {"absolute", {{"누리솔.app/l", AE_IFLNK, "/etc/passwd"}}, false},
      {"absolute, dangling", {{"누리솔.app/l", AE_IFLNK, "/nonexistent/outside"}}, false},
  };
  for (const auto& c : cases) {
    InstallSite site;
    auto download = site.root / "download.tmp";
    // The links are added to a complete, good bundle, so they alone decide the outcome.
    makeZip(download, with(c.links));
    auto handover = prepareHandover(site.inputs(download, sign(site.key, readAll(download))));
    EXPECT_EQ(handover.failure, c.installed ? "" : "받은 파일이 이상해요") << c.what;
    EXPECT_EQ(handover.command.empty(), !c.installed) << c.what;
  }
}

TEST(InstallerTest, NoDownloadReportsTheTransferErrorOrAFixedReason) {
  InstallSite site;
  auto inputs = site.inputs("", "");
  // An empty path would still count as a download; the optional has to hold nothing.
  inputs.downloaded.reset();
  EXPECT_EQ(prepareHandover(inputs).failure, "받은 파일이 없어요");
  // When the transfer gave a reason, that one is shown in place of the fixed sentence.
  inputs.transferError = "서버에 연결할 수 없어요";
  EXPECT_EQ(prepareHandover(inputs).failure, "서버에 연결할 수 없어요");
}

TEST(InstallerTest, AWorkingFolderThatIsNotPrivateIsNotUsed) {
  const std::pair<const char*, fs::perms> modes[] = {
      {"others may write", fs::perms(0777)},
      {"the group may read", fs::perms(0750)},
  };
  for (const auto& [what, mode] : modes) {
    InstallSite site;
    makeZip(site.root / "download.tmp", kGoodBundle);
    // Loosens the 0700 set by the InstallSite constructor; the archive and signature stay good.
    fs::permissions(site.work.folder, mode);
    auto inputs = site.inputs(site.root / "download.tmp",
                              sign(site.key, readAll(site.root / "download.tmp")));
    EXPECT_EQ(prepareHandover(inputs).failure, "풀기 실패") << what;
    EXPECT_FALSE(fs::exists(site.work.unpacked)) << what;
  }

  InstallSite site;  // the folder's name leads elsewhere: nothing lands there
  // Renaming keeps the 0700 mode, so the link's target would count as private and only the link
  // itself is at fault.
  fs::rename(site.work.folder, site.root / "elsewhere");
  fs::create_directory_symlink(site.root / "elsewhere", site.work.folder);
  makeZip(site.root / "download.tmp", kGoodBundle);
  auto inputs =
      site.inputs(site.root / "download.tmp", sign(site.key, readAll(site.root / "download.tmp")));
  EXPECT_EQ(prepareHandover(inputs).failure, "풀기 실패");
  EXPECT_TRUE(fs::is_empty(site.root / "elsewhere"));
}

TEST(InstallerTest, OnlyTheOfferedBuildAboveTheRunningOneIsInstalled) {
  struct Case {
    const char* what;
    std::optional<std::string> infoJson;  // nullopt: the bundle has none
    int64_t manifestBuild;
    std::string failure;
  };
  // Two conditions have to hold: the build in Info.json equals the one in the manifest, and it is
  // above the running build 10. So 9 offered as 9 fails the second, and 12 offered as 11 fails the
  // first. The build 4000000000 does not fit in a signed 32-bit number, so it fails if the value
  // is ever narrowed.
  const Case cases[] = {
      {"the offered build, newer", R"({"CFBundleVersion": "11"})", 11, ""},
      {"much newer and offered", R"({"CFBundleVersion": "4000000000"})", 4000000000, ""},
      {"an older signed build", R"({"CFBundleVersion": "9"})", 9, "받은 파일이 이상해요"},
      {"the running build again", R"({"CFBundleVersion": "10"})", 10, "받은 파일이 이상해요"},
      {"newer, not the one offered", R"({"CFBundleVersion": "12"})", 11, "받은 파일이 이상해요"},
      {"older than the one offered", R"({"CFBundleVersion": "11"})", 12, "받은 파일이 이상해요"},
      {"a build that is no number", R"({"CFBundleVersion": "11a"})", 11, "받은 파일이 이상해요"},
      {"a broken Info.json", R"({"CFBundleVersion": "11")", 11, "받은 파일이 이상해요"},
      {"no Info.json", std::nullopt, 11, "받은 파일이 이상해요"},
  };
  for (const auto& c : cases) {
    InstallSite site;
    // Both programs are present and executable, so only Info.json can cause a refusal.
    std::vector<ZipEntry> entries = {{"누리솔.app/", AE_IFDIR, "", 0755},
                                     {"누리솔.app/nurisol", AE_IFREG, "#!/bin/sh\n", 0755},
                                     {"누리솔.app/nurisol-main", AE_IFREG, "#!/bin/sh\n", 0755}};
    if (c.infoJson) entries.push_back({"누리솔.app/Info.json", AE_IFREG, *c.infoJson, 0644});
    auto download = site.root / "download.tmp";
    makeZip(download, entries);
    auto inputs = site.inputs(download, sign(site.key, readAll(download)));
    inputs.manifestBuild = c.manifestBuild;
    auto handover = prepareHandover(inputs);
    EXPECT_EQ(handover.failure, c.failure) << c.what;
    EXPECT_EQ(handover.command.empty(), !c.failure.empty()) << c.what;
  }
}

TEST(InstallerTest, AGoodDownloadIsUnpackedAndHandedToTheScriptAsParameters) {
  InstallSite site;
  auto download = site.root / "download.tmp";
  makeZip(download, kGoodBundle);
  auto handover = prepareHandover(site.inputs(download, sign(site.key, readAll(download))));
  ASSERT_EQ(handover.failure, "");
  // With "sh -c", the word after the script becomes $0 and the rest become $1 to $5: the process
  // id, the new bundle, the installed one, the working folder and the name of the executable. The
  // script text stays the same for every install, so no path is ever parsed as shell code.
  EXPECT_EQ(handover.command,
            (std::vector<std::string>{"/bin/sh", "-c", std::string(replacementScript()), "sh",
                                      "4242", site.work.newBundle.string(), site.installed.string(),
                                      site.work.folder.string(), "nurisol"}));
  EXPECT_TRUE(fs::exists(site.work.archive));
  EXPECT_EQ(readAll(site.work.newBundle / "nurisol"), "#!/bin/sh\necho new\n");
}

// An app folder whose executable, once started, records which version ran in the folder
// beside the app.
void makeFakeApp(const fs::path& bundle, const std::string& version) {
  writeFile(bundle / "nurisol", "#!/bin/sh\necho " + version + " > \"${0%/*}/../started\"\n",
            fs::perms(0755));
  writeFile(bundle / "Info.json", "{\"CFBundleShortVersionString\": \"" + version + "\"}");
  // The length 4 is needed because the text begins with a zero byte, where a plain C string would
  // end. The file shows whether binary content survives the copy.
  writeFile(bundle / "res" / "data.bin", std::string("\0\1\2 ", 4) + version);
  fs::create_symlink("res/data.bin", bundle / "link");
}

// Starts a child with this process's environment. posix_spawn does not search PATH, so argv[0] has
// to be a full path, and argv must not be empty. The caller has to reap the child.
pid_t spawn(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  // The pointers lead into the strings of argv, which outlive the call; the cast is needed only
  // for the C signature.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
  return pid;
}

// Polls every 20 ms until the child has ended or the limit is over. True also means the child has
// been reaped, so its id must not be waited for again. It works only for children of this process,
// and the exit status is dropped.
bool waitExit(pid_t pid, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms))
    if (waitpid(pid, nullptr, WNOHANG) == pid) return true;
  return false;
}

std::string waitForLine(const fs::path& file, std::chrono::milliseconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(20ms)) {
    auto text = readAll(file);
    // Text without a final newline may still be in the middle of being written, so polling goes
    // on. If the limit passes, the result is empty.
    if (!text.empty() && text.back() == '\n') return text;
  }
  return {};
}

// An installed app, a new one in a working folder, and stand-ins on PATH that make one step
// fail. Every path holds characters a shell would misread if it were ever part of the text.
struct SwapSite {
  ScratchDir scratch{"swap"};
  // The name must not contain a colon, because prepare puts a folder below it on PATH.
  fs::path root = scratch / "it's a \"$(touch pwned)\" `x` ;|&";
  fs::path apps = root / "apps";
  fs::path installed = apps / "누리솔.app";
  fs::path work = root / "work $HOME";
  fs::path fresh = work / "x" / "누리솔.app";
  fs::path fakes = root / "bin";
  std::map<std::string, std::string> oldTree, newTree;

  // failing: "cp", "mv1" (the old app aside), "mv2" (the new app in), or "".
  std::vector<std::string> prepare(const std::string& failing, bool withNewApp = true) {
    makeFakeApp(installed, "old");
    if (withNewApp) makeFakeApp(fresh, "new");
    oldTree = snapshot(installed);
    // Taken before the script runs, since the working folder is gone afterwards. Without a new app
    // this is an empty map.
    newTree = snapshot(fresh);
    fs::create_directories(fakes);
    if (failing == "cp") writeFile(fakes / "cp", "#!/bin/sh\nexit 1\n", fs::perms(0755));
    if (failing.starts_with("mv"))
      writeFile(fakes / "mv",
                "#!/bin/sh\nn=$(($(cat \"${0%/*}/count\" 2>/dev/null || echo 0) + 1))\n"
                "echo $n > \"${0%/*}/count\"\n[ \"mv$n\" = \"$FAIL\" ] && exit 1\n"
                "exec /bin/mv \"$@\"\n",
                fs::perms(0755));
    return {"FAIL=" + failing, "PATH=" + fakes.string() + ":/usr/bin:/bin"};
  }
  std::optional<int> start(pid_t app, const std::vector<std::string>& env) {
    return startDetachedProcess(replacementCommand(app, fresh, installed, work, "nurisol"), env);
  }
};

TEST(InstallerTest, ScriptSwapsTheAppOrPutsTheOldOneBackAndAlwaysStartsOne) {
  struct Case {
    const char* what;
    const char* failing;
    bool newApp;
    bool swapped;
  };
  const Case cases[] = {
      {"every step works", "", true, true},
      {"the copy fails", "cp", true, false},
      {"moving the old app aside fails", "mv1", true, false},
      {"moving the new app in fails", "mv2", true, false},
      {"the new app is missing", "", false, false},
  };
  for (const auto& c : cases) {
    SwapSite site;
    auto env = site.prepare(c.failing, c.newApp);
    // The app has exited; not reaped yet, it is a zombie, which counts as ended.
    pid_t app = spawn({"/bin/true"});
    // WNOWAIT waits for the exit but leaves the child unreaped. Its process id therefore stays
    // taken and cannot pass to another process while the script watches it.
    siginfo_t info;
    ASSERT_EQ(waitid(P_PID, app, &info, WEXITED | WNOWAIT), 0);
    auto script = site.start(app, env);
    ASSERT_TRUE(script) << c.what;
    ASSERT_TRUE(waitExit(*script, 10s)) << c.what;
    // Reaped only now that the script has ended.
    waitpid(app, nullptr, 0);

    EXPECT_EQ(snapshot(site.installed), c.swapped ? site.newTree : site.oldTree) << c.what;
    // The started app runs on its own and may write its line after the script has exited, hence
    // the wait. This has to come before the listing below, which expects the file to exist.
    EXPECT_EQ(waitForLine(site.apps / "started", 5s), c.swapped ? "new\n" : "old\n") << c.what;
    // Neither the old app moved aside nor a half-made copy may be left beside the installed one.
    EXPECT_EQ(names(site.apps), (std::vector<std::string>{"started", "누리솔.app"})) << c.what;
    EXPECT_EQ(names(site.root), (std::vector<std::string>{"apps", "bin"})) << c.what;
    // A file of this name would mean that the $(touch pwned) in the path had been run by a shell.
    EXPECT_FALSE(fs::exists("pwned"));
    EXPECT_FALSE(fs::exists("/pwned"));
  }
}

TEST(InstallerTest, ScriptTouchesNothingWhileTheAppRuns) {
  SwapSite site;
  auto env = site.prepare("");
  // The sleep ends by itself after 30 seconds, so a test that stops early leaves no lasting
  // process.
  pid_t app = spawn({"/bin/sleep", "30"});
  auto script = site.start(app, env);
  ASSERT_TRUE(script);
  // There is no event to wait for when nothing should happen, so the script simply gets a second
  // in which it could go wrong.
  std::this_thread::sleep_for(1s);
  EXPECT_EQ(snapshot(site.installed), site.oldTree);
  EXPECT_TRUE(fs::exists(site.work));
  EXPECT_FALSE(fs::exists(site.apps / "started"));

  kill(app, SIGTERM);
  // From here on the process id is gone altogether, where the test above covers an app that is
  // still a zombie.
  waitpid(app, nullptr, 0);
  ASSERT_TRUE(waitExit(*script, 10s));
  EXPECT_EQ(snapshot(site.installed), site.newTree);
  EXPECT_EQ(waitForLine(site.apps / "started", 5s), "new\n");
}

}  // namespace
}  // namespace nurisol
