// Launch at login: an XDG autostart entry for the app in the user's configuration folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "base/alert_text.h"
#include "base/config.h"
#include "base/paths.h"

namespace nurisol {

// $XDG_CONFIG_HOME/autostart/kr.nurisol.Desktop.desktop (XDG_CONFIG_HOME only when
// absolute, else HOME/.config).
std::filesystem::path autostartFile(const EnvLookup& env, const std::filesystem::path& home);

// Registered: the file exists and the session would start it, that is its main group says
// neither Hidden=true nor X-GNOME-Autostart-enabled=false.
bool loginOn(const std::filesystem::path& file);

// What the entry starts and the icon it shows.
struct LoginLaunch {
  std::string program;
  std::string icon;  // a path, or a themed icon's name
  bool operator==(const LoginLaunch&) const = default;
};

// In the package channel the launcher on PATH (<prefix>/bin/<file> for the executable
// <prefix>/lib/nurisol/<NAME>.app/<file>) and the themed icon the package installs: the entry
// then outlives whatever the package manager changes inside its folder. In the folder channel,
// or when the executable is not where a package puts it, the executable and the icon beside it.
LoginLaunch loginLaunch(Channel channel, const std::filesystem::path& executable);

// The option the entry starts the app with: in the background, without a window.
inline constexpr const char* kLoginOption = "--hidden";

// The entry that starts `launch` at login; nullopt when the path cannot be written there.
std::optional<std::string> autostartEntryText(const std::string& name, const LoginLaunch& launch);

// Each returns nullopt on success, else the error's description. Registering writes the
// whole file afresh (replacing one that was hidden or starts another program) through a
// temporary file and a rename; unregistering removes it (already absent is success).
std::optional<std::string> registerLogin(const std::filesystem::path& file, const std::string& name,
                                         const LoginLaunch& launch);
std::optional<std::string> unregisterLogin(const std::filesystem::path& file);

// An entry an earlier build wrote, switched on, that starts `launch` with no option (so with a
// window): the new entry replaces it.
bool loginEntryNeedsUpgrade(const std::string& text, const LoginLaunch& launch);
// Rewrites such an entry; anything else (off, another program, already new) stays as it is.
// nullopt on success or when nothing was to do, else the error's description.
std::optional<std::string> upgradeLogin(const std::filesystem::path& file, const std::string& name,
                                        const LoginLaunch& launch);

// The alert after a failed change.
AlertText loginFailureAlert(const std::string& error);

}  // namespace nurisol
