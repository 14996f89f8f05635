// When the dock and the tray ask for the user's attention.
#pragma once

#include <optional>

namespace nurisol {

enum class AttentionEvent {
  CallRang,   // a call rang while the user was not looking
  Activated,  // the application became active after it was not
};

// Whether the dock and the tray ask for attention after `event`, given whether they were asking
// (nullopt: nothing to tell them). Every call that rings asks again, so a dock or tray that
// started since the last request hears of it; activating the application answers a request,
// and tells them nothing when none is open.
std::optional<bool> attentionAfter(bool asking, AttentionEvent event);

}  // namespace nurisol
