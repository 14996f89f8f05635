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

// What a popup's window does once its main frame committed to `url`. It shows only a page of
// the service, so a page cannot dress a window of the app with a document of its own; one that
// showed the service and then leaves it (about:, blob:, data:, another origin) closes.
enum class PopupLoad { Show, Close, Stay };
PopupLoad popupAfterCommit(bool shown, const std::string& url, const std::string& SITE);

}  // namespace nurisol
