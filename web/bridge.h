// Messages the page posts to the "native" handler. Any frame can post, so every field is
// checked and anything unexpected does nothing.
#pragma once

#include <cstdint>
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

BridgeCommand readBridgeMessage(const Json& body);

}  // namespace nurisol
