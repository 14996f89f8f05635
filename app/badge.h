#pragma once

#include <cstdint>

namespace nurisol {

// The count the dock and the tray show for an unread count: 0 (no badge) below 1, else the
// count capped at 99.
int64_t badgeCount(int64_t unread);

}  // namespace nurisol
