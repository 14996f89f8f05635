/*
 * Bounds and answers menu requests without keeping state: size check, depth step, id filter and
 * entry lookup.
 */
#include "platform/dbus_menu_rules.h"

#include <unordered_set>

namespace nurisol {

bool menuRequestFits(std::size_t ids, std::size_t propertyNames) {
  return ids <= kMaxMenuIds && propertyNames <= kMaxMenuPropertyNames;
}

// No arithmetic on a negative depth: INT32_MIN - 1 would overflow.
int32_t childLayoutDepth(int32_t depth) { return depth > 0 ? depth - 1 : depth; }

std::vector<int32_t> menuIdsToAnswer(std::span<const int32_t> asked,
                                     const std::function<bool(int32_t)>& known) {
  std::vector<int32_t> answer;
  std::unordered_set<int32_t> seen;
  for (int32_t id : asked)
    if (seen.insert(id).second && known(id)) answer.push_back(id);
  return answer;
}

// Searches depth first; the pointer leads into `entries` and is valid only while they stay
// unchanged.
const DBusMenuEntry* findMenuEntry(const std::vector<DBusMenuEntry>& entries, int32_t id) {
  for (const auto& entry : entries) {
    if (entry.id == id) return &entry;
    if (const DBusMenuEntry* inside = findMenuEntry(entry.children, id)) return inside;
  }
  return nullptr;
}

}  // namespace nurisol
