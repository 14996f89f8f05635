#pragma once

namespace nurisol {

inline constexpr double kZoomMin = 0.6;
inline constexpr double kZoomMax = 2.0;
inline constexpr double kZoomStep = 0.1;

// The sum as computed, then bounded: repeated steps keep their rounding on purpose.
double boundZoom(double factor);

}  // namespace nurisol
