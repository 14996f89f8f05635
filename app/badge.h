#pragma once

#include <cstdint>

namespace nurisol {

// The count the dock badge shows for an unread count: 0 (no badge) below 1, else the count
// capped at 99, which is all a badge has room for.
int64_t badgeCount(int64_t unread);

// The count the tray item's tooltip and menu say, in words with room for any number: the
// unread count itself, 0 (nothing said) below 1.
int64_t trayCount(int64_t unread);

}  // namespace nurisol
