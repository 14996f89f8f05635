/*
 * Turns a window frame into text and back, and settles popup sizes, without shared state.
 */
#include "platform/window_frame.h"

#include <algorithm>
#include <cstdio>

namespace nurisol {

std::optional<Frame> parseFrame(const std::string& text, int minWidth, int minHeight) {
  int width = 0, height = 0, used = 0;
  // %n adds nothing to the count; for "460x780 maximized" it sets used to 7, where the suffix
  // starts.
  if (std::sscanf(text.c_str(), "%dx%d%n", &width, &height, &used) != 2) return std::nullopt;
  std::string rest = text.substr(used);
  if (!rest.empty() && rest != " maximized") return std::nullopt;
  // Tested before the minimums apply, so 0x780 is refused, not raised.
  if (width <= 0 || height <= 0 || width > 100000 || height > 100000) return std::nullopt;
  return Frame{std::max(width, minWidth), std::max(height, minHeight), !rest.empty()};
}

std::string formatFrame(const Frame& frame) {
  return std::to_string(frame.width) + "x" + std::to_string(frame.height) +
         (frame.maximized ? " maximized" : "");
}

PopupSize popupSize(std::optional<int> width, std::optional<int> height) {
  // Only the exact pair: 100x300 stays as asked.
  if (width == 100 && height == 100) return {};
  PopupSize size;
  // Each side falls back alone: width 800 without a height gives 800x720.
  if (width && *width > 0) size.width = *width;
  if (height && *height > 0) size.height = *height;
  return size;
}

}  // namespace nurisol
