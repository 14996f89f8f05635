/*
 * Decides whether the user's desktop entry, icon and service file should be written, removed or
 * left alone, and then does it. registrationFor makes the overall choice from facts gathered by
 * the caller, and updateDesktopFiles carries it out. The finer decisions, filesToWrite and
 * isLeftover, work on file contents already read and ask about programs through a ProgramExists
 * callback, so they touch no disk themselves. Both rest on the same test for a program that is
 * gone.
 */
#include "desktop/desktop_files.h"

#include <unistd.h>

#include "base/app_id.h"
#include "base/text_file.h"
#include "desktop/desktop_entry.h"

namespace nurisol {

namespace fs = std::filesystem;

namespace {

// Stale: the program named is gone (relative names are looked up on PATH: not ours to judge).
bool stale(const std::optional<std::string>& program, const ProgramExists& exists) {
  // A file that names no program counts as stale, so registering replaces it.
  if (!program) return true;
  return fs::path(*program).is_absolute() && !exists(*program);
}

}  // namespace

DesktopFiles desktopFilesIn(const fs::path& dataFolder) {
  std::string id = kAppId;
  return {dataFolder / "applications" / (id + ".desktop"),
          dataFolder / "icons/hicolor/scalable/apps" / (id + ".svg"),
          dataFolder / "dbus-1/services" / (id + ".service")};
}

std::vector<fs::path> systemDataFolders(const EnvLookup& env) {
  std::vector<fs::path> folders;
  std::string dirs = env("XDG_DATA_DIRS").value_or("");
  // "/a:/b" gives "/a" from 0 and "/b" from 3; start then becomes 6, past the size of 5, and the
  // loop ends. The same step ends it for an empty variable.
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string folder = dirs.substr(start, end - start);
    if (!folder.empty() && folder.front() == '/') folders.emplace_back(folder);
    start = end + 1;
  }
  // The defaults also apply when the variable is set but holds no absolute path.
  if (folders.empty()) folders = {"/usr/local/share", "/usr/share"};
  return folders;
}

// With the error code, a folder that cannot be examined counts as having no entry instead of
// throwing.
bool hasSystemEntry(const std::vector<fs::path>& folders) {
  std::error_code ec;
  for (const auto& folder : folders)
    if (fs::exists(desktopFilesIn(folder).entry, ec)) return true;
  return false;
}

// The order matters. The self-test comes first so that even a packaged one removes nothing, and
// the package comes before the system entry check because its own entry there must not stop the
// clean-up.
Registration registrationFor(const RegistrationFacts& facts) {
  if (facts.selftest) return Registration::None;
  if (facts.channel == Channel::Package) return Registration::RemoveLeftovers;
  if (!facts.installedFolder || facts.systemEntry) return Registration::None;
  return Registration::Register;
}

// Unlike entryProgram, this undoes only the shell-style quoting, which is all that serviceFileText
// adds.
std::optional<std::string> serviceProgram(const std::string& serviceFile) {
  auto exec = groupValue(serviceFile, "[D-BUS Service]", "Exec");
  if (!exec) return std::nullopt;
  return firstCommandWord(*exec);
}

FileWrites filesToWrite(const InstalledFiles& installed, const std::string& executable,
                        const ProgramExists& exists) {
  std::optional<std::string> entryStarts;
  if (installed.entry) entryStarts = entryProgram(*installed.entry);
  FileWrites writes;
  writes.entry = !installed.entry || stale(entryStarts, exists);
  // The paths are compared as text. An entry with a relative program name also ends here, since it
  // is not stale and differs from an absolute executable.
  if (!writes.entry && entryStarts != executable) return writes;  // another copy's
  // The icon names no program, so it can only be missing, never stale. If the entry starts a
  // deleted copy, all three files are written; if it starts this executable and only the service
  // file is missing, just that one is.
  writes.icon = !installed.icon || writes.entry;
  writes.service =
      writes.entry || !installed.service || stale(serviceProgram(*installed.service), exists);
  return writes;
}

bool isLeftover(const std::optional<std::string>& program, const fs::path& appFolder,
                const ProgramExists& exists) {
  // This check must precede stale, which treats a missing program as gone: a file whose program
  // cannot be read is kept, not deleted.
  if (!program) return false;
  return fs::path(*program).parent_path() == appFolder || stale(program, exists);
}

std::optional<std::string> userEntryText(const std::string& name, const std::string& executable) {
  // The icon is installed in the user's icon theme, and the service file lets the desktop
  // start the app by D-Bus activation as it does the packaged one.
  return desktopEntryText(name, executable, kAppId, /*dbusActivatable=*/true);
}

std::optional<std::string> serviceFileText(const std::string& executable) {
  if (executable.find_first_of("\n\r") != std::string::npos) return std::nullopt;
  // Single quotes keep every character as it is, but a single quote itself.
  std::string quoted = "'";
  // A single quote closes the quoted part, adds an escaped quote and opens a new part: it's
  // becomes 'it'\''s', which firstCommandWord reads back as it's.
  for (char c : executable) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  // The option starts a GApplication in service mode, where it waits for D-Bus requests instead of
  // activating itself at once.
  return "[D-BUS Service]\nName=" + std::string(kAppId) + "\nExec=" + quoted +
         "' --gapplication-service\n";
}

namespace {

// Asks for execute permission, so a file that is there but cannot be run counts as gone.
bool programExists(const std::string& program) { return access(program.c_str(), X_OK) == 0; }

// Each file is judged by the program it names itself, so one may go while the other stays. The
// icon is not touched.
void removeLeftovers(const DesktopFiles& files, const fs::path& appFolder) {
  std::error_code ec;
  if (auto entry = readTextFile(files.entry);
      entry && isLeftover(entryProgram(*entry), appFolder, programExists))
    fs::remove(files.entry, ec);
  if (auto service = readTextFile(files.service);
      service && isLeftover(serviceProgram(*service), appFolder, programExists))
    fs::remove(files.service, ec);
}

void registerFiles(const DesktopFiles& files, const std::string& name, const fs::path& executable,
                   const fs::path& iconSource) {
  std::error_code ec;
  InstalledFiles installed{readTextFile(files.entry), readTextFile(files.service),
                           fs::exists(files.icon, ec)};
  FileWrites writes = filesToWrite(installed, executable.string(), programExists);
  auto entry = userEntryText(name, executable.string());
  auto service = serviceFileText(executable.string());
  auto icon = readTextFile(iconSource);
  // Both texts are checked before the first write, so a path that cannot be expressed in either
  // file leaves the disk unchanged. An unreadable icon source skips only the icon.
  if (!entry || !service) return;
  // The icon and the service first: a desktop that sees the entry finds both.
  if (writes.icon && icon) writeAtomically(files.icon, *icon);
  if (writes.service) writeAtomically(files.service, *service);
  // If the app stops before this write, the entry is still missing or stale, and the next run
  // writes all three files again.
  if (writes.entry) writeAtomically(files.entry, *entry);
}

}  // namespace

// Registration::None falls through both branches and changes nothing. The folder holding the
// executable is what removeLeftovers takes as the app's own.
void updateDesktopFiles(Registration registration, const DesktopFiles& files,
                        const std::string& name, const fs::path& executable,
                        const fs::path& iconSource) {
  if (registration == Registration::RemoveLeftovers)
    removeLeftovers(files, executable.parent_path());
  else if (registration == Registration::Register)
    registerFiles(files, name, executable, iconSource);
}

}  // namespace nurisol
