// Pages that ask for a new window: service pages get a popup of their own, web and contact
// links go to their default handlers, anything else is refused.
#pragma once

#include <optional>
#include <string>

namespace nurisol {

struct PopupDecision {
  enum Kind { Open, OpenOutside, Refuse } kind = Refuse;
  std::string title;  // for Open
  bool operator==(const PopupDecision&) const = default;
};

PopupDecision decidePopup(const std::optional<std::string>& url, const std::string& SITE,
                          const std::string& NAME);

}  // namespace nurisol
