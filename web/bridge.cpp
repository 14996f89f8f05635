#include "web/bridge.h"

#include <algorithm>

namespace nurisol {

BridgeCommand readBridgeMessage(const std::string& message) {
  // The JSON reader ends its input at a NUL, so text after one would go unread.
  if (message.find('\0') != std::string::npos) return NoOp{};
  const Json body = decodeJson(message).value_or(Json());
  auto op = readString(body, "op");
  if (!op) return NoOp{};
  if (*op == "update") return UpdateCheck{};
  if (*op == "badge")
    return SetBadge{std::clamp<int64_t>(readInt(body, "n").value_or(0), 0, kMaxPageUnread)};
  if (*op == "menu") {
    auto defs = body.find("defs");
    if (defs == body.end() || !defs->is_array()) return NoOp{};
    for (const auto& def : *defs)
      if (!def.is_object()) return NoOp{};
    return SetPageMenus{std::vector<Json>(defs->begin(), defs->end())};
  }
  return NoOp{};
}

}  // namespace nurisol
