// Messages the page posts to the "native" handler. Any frame can post, so every field is
// checked and anything unexpected does nothing.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "base/loose_json.h"

namespace nurisol {

struct NoOp {};
struct UpdateCheck {};
// The unread count the page reports, bounded: no real count comes near the top, and the
// app adds to it.
inline constexpr int64_t kMaxPageUnread = 1'000'000;

struct SetBadge {
  int64_t count = 0;  // 0..kMaxPageUnread
};
struct SetPageMenus {
  std::vector<Json> defs;
};

using BridgeCommand = std::variant<NoOp, UpdateCheck, SetBadge, SetPageMenus>;

// The command in the text of a message the page posted: JSON, as the page's bootstrap writes
// it. Text that is not JSON, or nests deeper than kMaxJsonDepth, does nothing.
BridgeCommand readBridgeMessage(const std::string& message);

}  // namespace nurisol
