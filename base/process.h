// This process and the ones it starts: what the entry points read about their own process, the
// app folder it runs from, the user's temporary folder, and starting a program that outlives us.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"

namespace nurisol {

// The variable's value; nullopt when it is not set. An EnvLookup over this process.
std::optional<std::string> environmentValue(const char* name);

// The running program's absolute path as the system reports it (/proc/self/exe); nullopt, with
// the reason in `whyNot` when given, when it cannot be read.
std::optional<std::filesystem::path> ownExecutable(std::string* whyNot = nullptr);

// The running program's absolute path, else argv[0] made absolute: the app finds its folder
// (Info.json, the icon, the launcher beside it) from there.
std::filesystem::path runningProgram(const char* argv0);

// The user's own temporary folder: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp (a variable
// counts only when it holds an absolute path).
std::filesystem::path userTempFolder(const EnvLookup& env);

// The running app's folder, from the path of its executable.
struct RunningBundle {
  std::filesystem::path bundle;  // the <name>.app folder
  std::string executable;        // the executable's file name inside it
  std::string problem;           // why it cannot be replaced; empty when it can
};

// Only a folder named exactly <name>.app that does not sit in a build tree is replaced:
// anything else would replace a folder the user never installed.
RunningBundle runningBundle(const std::filesystem::path& executable, const std::string& name);

// Starts `command` (argv, [0] an absolute path) in a session of its own with its standard
// streams on /dev/null and default signal handling, without waiting for it. `environment`
// replaces this process's environment when given. The child's id, or nullopt when it could
// not be started.
std::optional<int> startDetachedProcess(
    const std::vector<std::string>& command,
    const std::optional<std::vector<std::string>>& environment = std::nullopt);

}  // namespace nurisol
