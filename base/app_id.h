// The application id: the D-Bus name, the desktop entry's file name and the icon's name.
#pragma once

#include <filesystem>
#include <string>

namespace nurisol {

inline constexpr const char* kAppId = "kr.nurisol.Desktop";
// Where GApplication exports its interfaces for kAppId.
inline constexpr const char* kAppObjectPath = "/kr/nurisol/Desktop";

// The app folder holds two programs: the small launcher everything starts (desktop entries,
// autostart, the link on PATH, the relaunch after an update), and the app it runs.
inline constexpr const char* kLauncherProgram = "nurisol";
inline constexpr const char* kAppProgram = "nurisol-main";

// The app's icon, which the app folder carries beside its programs: the tray, notifications,
// the user's desktop files and the autostart entry all show this one file.
inline std::filesystem::path appIconIn(const std::filesystem::path& appFolder) {
  return appFolder / (std::string(kAppId) + ".svg");
}

}  // namespace nurisol
