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

// The whole entry for an app whose executable is `program` and icon `icon`.
std::optional<std::string> desktopEntryText(const std::string& name, const std::string& program,
                                            const std::string& icon);

// The value of `key` in the [Desktop Entry] group, as the last line that sets it says.
std::optional<std::string> mainGroupValue(const std::string& entry, const std::string& key);

// True when the installed entry is missing or starts another program than `wanted` does.
bool desktopEntryNeedsWrite(const std::optional<std::string>& installed, const std::string& wanted);

// Writes `applicationsDir`/kr.nurisol.Desktop.desktop when needed. Failures are ignored:
// the app works without an entry, only docks show a generic icon.
void registerDesktopEntry(const std::filesystem::path& applicationsDir, const std::string& name,
                          const std::filesystem::path& program, const std::filesystem::path& icon);

}  // namespace nurisol
