// The files that make a folder-installed app a desktop app for the current user: its desktop
// entry, its icon and its D-Bus service file under $XDG_DATA_HOME. A packaged app has the
// system's copies of all three and writes none.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/config.h"
#include "base/paths.h"

namespace nurisol {

struct DesktopFiles {
  std::filesystem::path entry;    // applications/kr.nurisol.Desktop.desktop
  std::filesystem::path icon;     // icons/hicolor/scalable/apps/kr.nurisol.Desktop.svg
  std::filesystem::path service;  // dbus-1/services/kr.nurisol.Desktop.service
};

// Where they live below a data folder ($XDG_DATA_HOME, or one of $XDG_DATA_DIRS).
DesktopFiles desktopFilesIn(const std::filesystem::path& dataFolder);

// The system's data folders: the absolute entries of $XDG_DATA_DIRS, or when it has none
// /usr/local/share and /usr/share.
std::vector<std::filesystem::path> systemDataFolders(const EnvLookup& env);

// True when one of `folders` has the app's desktop entry.
bool hasSystemEntry(const std::vector<std::filesystem::path>& folders);

// What decides whether the app touches its desktop files at all.
struct RegistrationFacts {
  Channel channel = Channel::Folder;
  bool selftest = false;
  bool installedFolder = false;  // run from a <NAME>.app folder outside a build tree
  bool systemEntry = false;      // a system data folder has the app's desktop entry
};

enum class Registration {
  None,            // touch nothing
  Register,        // write what is missing or stale
  RemoveLeftovers  // remove user files that would hide the package's own
};

// Only a folder install registers, and only when no system entry exists, which a user entry
// would hide. A packaged app removes leftovers; a self-test leaves every file alone.
Registration registrationFor(const RegistrationFacts& facts);

using ProgramExists = std::function<bool(const std::string& program)>;

// The program a D-Bus service file starts: the first word of its Exec.
std::optional<std::string> serviceProgram(const std::string& serviceFile);

// What the user's files hold now; nullopt for a missing file.
struct InstalledFiles {
  std::optional<std::string> entry;
  std::optional<std::string> service;
  bool icon = false;
};

struct FileWrites {
  bool entry = false, icon = false, service = false;
  bool operator==(const FileWrites&) const = default;
};

// A file is written when it is missing or starts a program that no longer exists (an app
// folder since deleted). An entry that starts another existing copy of the app leaves that
// copy's files alone. The icon and the service file are also written with a replaced entry.
FileWrites filesToWrite(const InstalledFiles& installed, const std::string& executable,
                        const ProgramExists& exists);

// A leftover of an earlier app that would hide the package's file of the same name: it
// starts a program in `appFolder` (the package's own, written by a build that registered
// every launch) or one that no longer exists.
bool isLeftover(const std::optional<std::string>& program, const std::filesystem::path& appFolder,
                const ProgramExists& exists);

// The texts written.
std::optional<std::string> userEntryText(const std::string& name, const std::string& executable);
std::optional<std::string> serviceFileText(const std::string& executable);

// Does what registrationFor and filesToWrite decide for the app at `executable`, its icon
// copied from `iconSource`. Failures are ignored: the app works without these files, only
// launchers show a generic icon.
void updateDesktopFiles(Registration registration, const DesktopFiles& files,
                        const std::string& name, const std::filesystem::path& executable,
                        const std::filesystem::path& iconSource);

}  // namespace nurisol
