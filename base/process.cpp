/*
 * Finds where this process runs from and where temporary files go, and starts programs detached
 * from it. runningProgram builds on ownExecutable and gives the kind of absolute path that
 * runningBundle needs to call an app replaceable.
 */
#include "base/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include <cstdlib>

// POSIX leaves declaring this variable to the program.
extern char** environ;

namespace nurisol {

namespace fs = std::filesystem;

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::optional<fs::path> ownExecutable(std::string* whyNot) {
  std::error_code ec;
  auto program = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) return program;
  if (whyNot) *whyNot = ec.message();
  return std::nullopt;
}

fs::path runningProgram(const char* argv0) {
  auto program = ownExecutable();
  return program ? *program : fs::absolute(argv0);
}

fs::path userTempFolder(const EnvLookup& env) {
  // An empty or relative value moves on to the next name.
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    auto value = env(name);
    if (value && !value->empty() && value->front() == '/') return *value;
  }
  return "/tmp";
}

RunningBundle runningBundle(const fs::path& executable, const std::string& name) {
  RunningBundle running{executable.parent_path(), executable.filename().string(), {}};
  std::error_code ec;
  // For /opt/N.app/prog and name N the bundle is /opt/N.app, and the build tree test looks for
  // /opt/CMakeCache.txt. With `ec`, a failed lookup counts as no such file.
  if (!executable.is_absolute() || running.bundle.filename() != name + ".app")
    running.problem = name + ".app 폴더 안에서 켠 앱이 아니라서 바꿔 깔 수 없어요.";
  else if (fs::exists(running.bundle.parent_path() / "CMakeCache.txt", ec))
    running.problem = "빌드 폴더에서 켠 개발판이라 바꿔 깔지 않아요. " + name +
                      ".app 폴더를 다른 곳에 옮겨 켜면 업데이트할 수 있어요.";
  return running;
}

std::optional<int> startDetachedProcess(
    const std::vector<std::string>& command,
    const std::optional<std::vector<std::string>>& environment) {
  if (command.empty()) return std::nullopt;
  std::vector<char*> argv;
  // The pointers borrow the caller's strings, which outlive the spawn call; the cast only suits
  // its signature.
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // A given but empty list still gets its closing null, so the child starts with no variables;
  // without a list it inherits environ.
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
  // Its own session: the child outlives this process and its terminal.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Ignored signals and the signal mask survive exec, so the child would otherwise inherit what
  // this process ignores or blocks.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // The mask and the default set take effect only through their flags here.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t child = 0;
  int error =
      posix_spawn(&child, argv[0], &files, &attr, argv.data(), environment ? envp.data() : environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  // posix_spawn returns the error number itself instead of setting errno.
  if (error != 0) return std::nullopt;
  return child;
}

}  // namespace nurisol
