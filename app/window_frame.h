// The main window's saved size, kept in the defaults store under "nurisol-main".
#pragma once

#include <optional>
#include <string>

namespace nurisol {

inline constexpr const char* kFrameKey = "nurisol-main";

struct Frame {
  int width = 460;
  int height = 780;
  bool maximized = false;
  bool operator==(const Frame&) const = default;
};

// "WIDTHxHEIGHT" optionally followed by " maximized". Sizes below the window's minimum
// are raised to it; anything unreadable gives nullopt (the default frame is used).
std::optional<Frame> parseFrame(const std::string& text, int minWidth, int minHeight);
std::string formatFrame(const Frame& frame);

}  // namespace nurisol
