#include "update/installer_plan.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/config.h"
#include "base/text_file.h"
#include "update/archive.h"
#include "update/signature.h"

extern char** environ;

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

// Opens `file` for writing only if it does not exist yet; O_EXCL also refuses a link there.
int createNewFile(const fs::path& file) {
  return open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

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
  int out = createNewFile(to);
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

std::string newBundleProblem(const WorkFolder& work, const std::string& executable) {
  std::error_code ec;
  auto program = work.newBundle / executable;
  if (!fs::is_directory(fs::symlink_status(work.newBundle, ec)) ||
      !fs::is_regular_file(fs::symlink_status(program, ec)) || access(program.c_str(), X_OK) != 0)
    return kBadArchiveReason;
  return {};
}

// Only the build the manifest offered, and only a newer one than this: an older build keeps
// its valid signature for good.
std::string newBuildProblem(const InstallInputs& in) {
  int64_t build = readVersionInfo(readTextFile(in.work.newBundle / "Info.json")).BUILD;
  if (build <= in.runningBuild || build != in.manifestBuild) return kBadArchiveReason;
  return {};
}

}  // namespace

AlertText installFailureAlert(const std::string& reason) { return {"업데이트 실패", reason, {}}; }

std::string progressTitle(const std::string& name) { return name + " — 새 판 받는 중…"; }

fs::path updateTempDir(const EnvLookup& env) {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    auto value = env(name);
    if (value && !value->empty() && value->front() == '/') return *value;
  }
  return "/tmp";
}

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

bool writeNewFile(const fs::path& file, std::string_view bytes) {
  int fd = createNewFile(file);
  if (fd < 0) return false;
  bool written = writeAll(fd, bytes);
  return close(fd) == 0 && written;
}

RunningBundle runningBundle(const fs::path& executable, const std::string& name) {
  RunningBundle running{executable.parent_path(), executable.filename().string(), {}};
  std::error_code ec;
  if (!executable.is_absolute() || running.bundle.filename() != name + ".app")
    running.problem = name + ".app 폴더 안에서 켠 앱이 아니라서 바꿔 깔 수 없어요.";
  else if (fs::exists(running.bundle.parent_path() / "CMakeCache.txt", ec))
    running.problem = "빌드 폴더에서 켠 개발판이라 바꿔 깔지 않아요. " + name +
                      ".app 폴더를 다른 곳에 옮겨 켜면 업데이트할 수 있어요.";
  return running;
}

Handover prepareHandover(const InstallInputs& in) {
  auto fail = [](std::string reason) { return Handover{std::move(reason), {}}; };
  if (!in.downloaded) return fail(in.transferError.value_or(kNoDownloadReason));
  // Only a folder no one else can write keeps the verified archive what was verified.
  if (!isPrivateFolder(in.work.folder)) return fail(kUnpackStartReason);
  moveInto(*in.downloaded, in.work.archive);
  if (!fileSignatureValid(in.work.archive, in.signature, in.publicKey))
    return fail(kBadArchiveReason);
  auto unpacked = extractZip(in.work.archive, in.work.unpacked);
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

std::optional<int> startDetached(const std::vector<std::string>& command,
                                 const std::optional<std::vector<std::string>>& environment) {
  if (command.empty()) return std::nullopt;
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (environment) {
    for (const auto& var : *environment) envp.push_back(const_cast<char*>(var.c_str()));
    envp.push_back(nullptr);
  }

  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attr);
  for (int fd : {0, 1, 2})
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // Its own session: the script outlives this process and its terminal.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  int error =
      posix_spawn(&child, argv[0], &files, &attr, argv.data(), environment ? envp.data() : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  if (error != 0) return std::nullopt;
  return child;
}

}  // namespace nurisol
