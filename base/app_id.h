// The application id: the D-Bus name, the desktop entry's file name and the icon's name.
#pragma once

namespace nurisol {

inline constexpr const char* kAppId = "kr.nurisol.Desktop";
// Where GApplication exports its interfaces for kAppId.
inline constexpr const char* kAppObjectPath = "/kr/nurisol/Desktop";

// The app folder holds two programs: the small launcher everything starts (desktop entries,
// autostart, the link on PATH, the relaunch after an update), and the app it runs.
inline constexpr const char* kLauncherProgram = "nurisol";
inline constexpr const char* kAppProgram = "nurisol-main";

}  // namespace nurisol
