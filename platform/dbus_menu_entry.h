#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nurisol {

// One entry of a menu served over com.canonical.dbusmenu, with the entries of its submenu.
struct DBusMenuEntry {
  int32_t id = 0;  // > 0; 0 is the root
  std::string label;
  bool enabled = true;
  bool separator = false;
  bool submenu = false;                        // opens `children` (an empty submenu stays one)
  std::optional<bool> checked = std::nullopt;  // an entry with a check mark, and whether it is set
  std::vector<DBusMenuEntry> children = {};
  bool operator==(const DBusMenuEntry&) const = default;
};

}  // namespace nurisol
