#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace nurisol {

// The dock badge for an unread count: none below 1, else the count capped at 99.
std::optional<std::string> badgeLabel(int64_t unread);

}  // namespace nurisol
