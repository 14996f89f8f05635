// What an alert says, as plain data: the toolkit layer turns it into a dialog.
#pragma once

#include <string>
#include <vector>

namespace nurisol {

struct AlertText {
  std::string title;
  std::string message;
  // In order, the first is the default. Empty: the toolkit's single default button.
  std::vector<std::string> buttons;
  bool operator==(const AlertText&) const = default;
};

}  // namespace nurisol
