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

// The size of a popup window.
struct PopupSize {
  int width = 520;
  int height = 720;
  bool operator==(const PopupSize&) const = default;
};

// The page's requested size; missing or non-positive sizes, and the 100x100 the engine
// reports for a plain target=_blank link, count as not given.
PopupSize popupSize(std::optional<int> width, std::optional<int> height);

}  // namespace nurisol
