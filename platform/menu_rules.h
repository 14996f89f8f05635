// Decisions the views of the menu bar share: which entries there are at every level, when a menu
// has to be drawn anew, and how an entry names a number.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/menu_bar.h"

namespace nurisol {

// Visits each entry, a submenu before its own entries.
void forEachEntry(const std::vector<MenuItem>& items,
                  const std::function<void(const MenuItem&)>& visit);

// Whether two menus are drawn alike: they differ at most in check marks (which live in the
// actions' state), at any depth.
bool sameShape(const Menu& a, const Menu& b);

// The int32 an Integer argument's text names: decimal, an optional minus, nothing else.
std::optional<int32_t> integerArgument(std::string_view text);

}  // namespace nurisol
