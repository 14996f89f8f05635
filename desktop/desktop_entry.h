// The desktop entry a folder-installed app registers for the current user, so that docks,
// launchers and the notification server know its name and icon.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/app_id.h"

namespace nurisol {

// The Exec value for a program path: always quoted, with the escapes desktop entries need.
// nullopt for a path that cannot be written there (a line break).
std::optional<std::string> execValue(const std::string& program);

// How an entry starts the app beyond its program: options after it (plain words, no quoting
// needed), and whether the desktop waits for a window (startup notification).
struct EntryStart {
  std::string options;
  bool showsWindow = true;
};

// The whole entry for an app whose executable is `program` and icon `icon` (a path or a
// themed icon's name). `dbusActivatable`: the desktop starts it through its D-Bus service file.
std::optional<std::string> desktopEntryText(const std::string& name, const std::string& program,
                                            const std::string& icon, bool dbusActivatable,
                                            const EntryStart& start = {});

// The value of `key` in the group `group` (such as "[D-BUS Service]"), as the last line that
// sets it says; mainGroupValue reads the [Desktop Entry] group.
std::optional<std::string> groupValue(const std::string& file, const std::string& group,
                                      const std::string& key);
std::optional<std::string> mainGroupValue(const std::string& entry, const std::string& key);

// The first word of a command line as a shell would split it (single and double quotes,
// backslash escapes), as GLib and the D-Bus daemon do; nullopt when there is none or a quote
// is left open.
std::optional<std::string> firstCommandWord(const std::string& command);

// The program a desktop entry starts: the first word of its main group's Exec, after the
// value's own escapes (\s, \\ ...) and with "%%" read as "%".
std::optional<std::string> entryProgram(const std::string& entry);

}  // namespace nurisol
