#include "app/badge.h"

#include <algorithm>

namespace nurisol {

// An unread count of 120 gives 99 here but 120 in trayCount; -1 gives 0 in both.
int64_t badgeCount(int64_t unread) { return std::clamp<int64_t>(unread, 0, 99); }

int64_t trayCount(int64_t unread) { return std::max<int64_t>(unread, 0); }

}  // namespace nurisol
