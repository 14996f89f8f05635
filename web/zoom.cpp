/*
 * Bounds page zoom factors and parses stored ones.
 */
#include "web/zoom.h"

#include <algorithm>

#include "base/config.h"

namespace nurisol {

// 2.1 gives 2.0; 0.5 gives 0.6.
double boundZoom(double factor) { return std::max(std::min(factor, kZoomMax), kZoomMin); }

// Does not apply boundZoom itself.
double zoomFromStored(const std::optional<std::string>& stored) { return positiveFactor(stored); }

}  // namespace nurisol
