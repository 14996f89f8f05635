#include "update/installer_plan.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/app_id.h"
#include "base/config.h"
#include "base/private_file.h"
#include "base/process.h"
#include "base/text_file.h"
#include "update/archive.h"
#include "update/verified_archive.h"

namespace nurisol {
namespace {

namespace fs = std::filesystem;

// Runs as `sh -c SCRIPT sh PID NEW APP WORK EXE`: nothing from outside is ever part of this
// text. Each step runs only if the one before it succeeded, so the installed folder is either
// untouched or replaced as a whole; the backup is renamed back when the new folder cannot take
// its place. A process that has exited but is not reaped yet (state Z) counts as ended: whoever
// started the app may be slow to reap it.
constexpr std::string_view kScript = R"sh(pid=$1 new=$2 app=$3 work=$4 exe=$5
dir=${app%/*} base=${app##*/}
staged=$dir/.$base.new.$$ backup=$dir/.$base.old.$$
cd /
alive() {
  kill -0 "$1" 2>/dev/null &&
    [ "$(sed -n 's/.*) \(.\).*/\1/p' "/proc/$1/stat" 2>/dev/null)" != Z ]
}
while alive "$pid"; do sleep 0.3; done
if [ -d "$new" ] && [ -f "$new/$exe" ] && [ -x "$new/$exe" ] &&
   cp -RPp -- "$new" "$staged" && mv -T -- "$app" "$backup"; then
  if mv -T -- "$staged" "$app"; then
    rm -rf -- "$backup"
  else
    mv -T -- "$backup" "$app"
  fi
fi
rm -rf -- "$staged"
setsid -f -- "$app/$exe" </dev/null >/dev/null 2>&1
rm -rf -- "$work"
)sh";

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(written));
  }
  return true;
}

bool copyToNewFile(const fs::path& from, const fs::path& to) {
  int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = createPrivateFile(to);
  bool copied = out >= 0;
  char buffer[1 << 16];
  while (copied) {
    ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      copied = got == 0;
      break;
    }
    copied = writeAll(out, {buffer, static_cast<size_t>(got)});
  }
  close(in);
  if (out >= 0 && close(out) != 0) copied = false;
  return copied;
}

// Same file system: a rename (which replaces a name, never follows it). Otherwise a copy
// into a new file; the download's own file stays for its owner.
void moveInto(const fs::path& from, const fs::path& to) {
  if (rename(from.c_str(), to.c_str()) != 0) copyToNewFile(from, to);
}

// A program of the new app: a file of its own (no link), executable.
bool isProgram(const fs::path& file) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(file, ec)) && access(file.c_str(), X_OK) == 0;
}

// The new app must be whole before it replaces the installed one: a folder (no link) with
// both programs, the one the relaunch starts among them, and no link that leaves it. Once
// swapped in, a missing program could not even start the app to update it again.
std::string newBundleProblem(const WorkFolder& work, const std::string& executable) {
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(work.newBundle, ec))) return kBadArchiveReason;
  for (const std::string& program :
       {std::string(kLauncherProgram), std::string(kAppProgram), executable})
    if (!isProgram(work.newBundle / program)) return kBadArchiveReason;
  if (!linksStayInside(work.newBundle)) return kBadArchiveReason;
  return {};
}

// Only the build the manifest offered, and only a newer one than this: an older build keeps
// its valid signature for good. An Info.json that cannot be read gives no build at all.
std::string newBuildProblem(const InstallInputs& in) {
  int64_t build = readVersionInfo(readTextFile(in.work.newBundle / "Info.json")).BUILD;
  if (build <= in.runningBuild || build != in.manifestBuild) return kBadArchiveReason;
  return {};
}

}  // namespace

AlertText installFailureAlert(const std::string& reason) { return {"업데이트 실패", reason, {}}; }

std::string progressTitle(const std::string& name) { return name + " — 새 판 받는 중…"; }

WorkFolder workFolderAt(const fs::path& folder, const std::string& name) {
  return {folder, folder / "u.zip", folder / "x", folder / "x" / (name + ".app")};
}

std::optional<WorkFolder> makeWorkFolder(const fs::path& tempDir, const std::string& name) {
  // Never relative to wherever the app was started.
  if (!tempDir.is_absolute()) return std::nullopt;
  std::error_code ec;
  fs::create_directories(tempDir, ec);
  std::string folder = (tempDir / "nurisol-update-XXXXXX").string();
  if (!mkdtemp(folder.data())) return std::nullopt;
  // The umask may have taken bits off, a set-group-id parent may have added one.
  chmod(folder.c_str(), 0700);
  if (!isPrivateFolder(folder)) {
    rmdir(folder.c_str());
    return std::nullopt;
  }
  return workFolderAt(folder, name);
}

bool isPrivateFolder(const fs::path& folder) {
  struct stat st;
  if (lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) == 0700;
}

void removeWorkFolder(const WorkFolder& work) {
  std::error_code ec;
  fs::remove_all(work.folder, ec);
}

Handover prepareHandover(const InstallInputs& in) {
  auto fail = [](std::string reason) { return Handover{std::move(reason), {}}; };
  if (!in.downloaded) return fail(in.transferError.value_or(kNoDownloadReason));
  // Only a folder no one else can write keeps the verified archive what was verified.
  if (!isPrivateFolder(in.work.folder)) return fail(kUnpackStartReason);
  moveInto(*in.downloaded, in.work.archive);
  // Unpacked from the very file whose signature was checked, never opened again by name.
  auto archive = VerifiedArchive::open(in.work.archive, in.signature, in.publicKey);
  if (!archive) return fail(kBadArchiveReason);
  auto unpacked = archive->extractTo(in.work.unpacked);
  if (unpacked.status == ExtractStatus::CannotStart) return fail(kUnpackStartReason);
  if (unpacked.status != ExtractStatus::Done) return fail(kBadArchiveReason);
  auto running = runningBundle(in.executable, in.name);
  if (auto problem = newBundleProblem(in.work, running.executable); !problem.empty())
    return fail(problem);
  if (auto problem = newBuildProblem(in); !problem.empty()) return fail(problem);
  if (!running.problem.empty()) return fail(running.problem);
  if (access(running.bundle.parent_path().c_str(), W_OK) != 0)
    return fail(kFolderNotWritableReason);
  return {{},
          replacementCommand(in.pid, in.work.newBundle, running.bundle, in.work.folder,
                             running.executable)};
}

std::string_view replacementScript() { return kScript; }

std::vector<std::string> replacementCommand(int pid, const fs::path& newBundle,
                                            const fs::path& installed, const fs::path& work,
                                            const std::string& executable) {
  return {"/bin/sh",
          "-c",
          std::string(kScript),
          "sh",
          std::to_string(pid),
          newBundle.string(),
          installed.string(),
          work.string(),
          executable};
}

}  // namespace nurisol
