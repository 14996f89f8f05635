// Fitting the main window's size to the screen it opens on.
#pragma once

#include <algorithm>

#include "platform/window_frame.h"

namespace nurisol::gtk {

// Room left around the window for what the window manager and the desktop add.
inline constexpr int kDecorationWidth = 16;   // borders
inline constexpr int kDecorationHeight = 48;  // title bar and borders
inline constexpr int kPanelHeight = 64;       // panels, when only the monitor's size is known

// `frame` shrunk to fit an area `areaWidth` x `areaHeight` (the monitor's work area, or its
// whole size less room for panels), never below the window's minimum size. A maximised frame
// stays maximised; a size that fits is kept as it is.
inline Frame fitFrame(Frame frame, int areaWidth, int areaHeight, int minWidth, int minHeight) {
  if (areaWidth <= 0 || areaHeight <= 0) return frame;  // nothing known about the screen
  frame.width = std::max(minWidth, std::min(frame.width, areaWidth - kDecorationWidth));
  frame.height = std::max(minHeight, std::min(frame.height, areaHeight - kDecorationHeight));
  return frame;
}

}  // namespace nurisol::gtk
