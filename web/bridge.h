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
struct SetBadge {
  int64_t count = 0;
};
struct SetPageMenus {
  std::vector<Json> defs;
};

using BridgeCommand = std::variant<NoOp, UpdateCheck, SetBadge, SetPageMenus>;

BridgeCommand readBridgeMessage(const Json& body);

}  // namespace nurisol
