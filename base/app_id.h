// The application id: the D-Bus name, the desktop entry's file name and the icon's name.
#pragma once

namespace nurisol {

inline constexpr const char* kAppId = "kr.nurisol.Desktop";

}  // namespace nurisol
