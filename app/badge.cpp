#include "app/badge.h"

#include <algorithm>

namespace nurisol {

std::optional<std::string> badgeLabel(int64_t unread) {
  if (unread < 1) return std::nullopt;
  return std::to_string(std::min<int64_t>(unread, 99));
}

}  // namespace nurisol
