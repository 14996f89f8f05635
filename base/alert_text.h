// What an alert says, as plain data: the toolkit layer turns it into a dialog.
#pragma once

#include <string>
#include <vector>

namespace nurisol {

// Buttons of the page's dialogs and of the camera and microphone question.
inline constexpr const char* kOkButton = "확인";
inline constexpr const char* kCancelButton = "취소";
inline constexpr const char* kAllowButton = "허용";
inline constexpr const char* kDenyButton = "거부";

struct AlertText {
  std::string title;
  std::string message;
  // In order, the first is the default. Empty: the toolkit's single default button.
  std::vector<std::string> buttons;
  bool operator==(const AlertText&) const = default;
};

}  // namespace nurisol
