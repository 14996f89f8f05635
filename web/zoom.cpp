#include "web/zoom.h"

#include <algorithm>

namespace nurisol {

double boundZoom(double factor) { return std::max(std::min(factor, kZoomMax), kZoomMin); }

}  // namespace nurisol
