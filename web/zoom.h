#pragma once

#include <optional>
#include <string>

namespace nurisol {

inline constexpr double kZoomMin = 0.6;
inline constexpr double kZoomMax = 2.0;
inline constexpr double kZoomStep = 0.1;

// The sum as computed, then bounded: repeated steps keep their rounding on purpose.
double boundZoom(double factor);

// The defaults key of the page zoom (each account's: see accountKey).
inline constexpr const char* kZoomKey = "zoom";

// The page zoom stored under kZoomKey, read as any stored factor is.
double zoomFromStored(const std::optional<std::string>& stored);

}  // namespace nurisol
