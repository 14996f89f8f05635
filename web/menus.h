// The menus the page defines, and the call back into the page when one of their entries is chosen.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/loose_json.h"
#include "platform/menu_bar.h"

namespace nurisol {

// The command of every entry of the page's menus; the entry's id is its argument.
inline constexpr const char* kPageEntryCommand = "web-menu-run";

// The page's menu definitions, each field falling back on its own when ill-typed.
std::vector<Menu> parsePageMenus(const std::vector<Json>& defs);

// The ids a user can choose among the page's menus: those of their enabled entries. Only these
// may reach the page, whoever asks for the menu action.
std::set<std::string> choosableIds(const std::vector<Menu>& pageMenus);

// Replaces the page menus in `bar`: the new ones go in at min(size, 2 + i).
void placePageMenus(MenuBar& bar, const std::vector<Menu>& pageMenus);

// The call into the page for a chosen entry (web/scripts/menu_run.js). The id goes in as a string
// literal (single quotes removed), so no id can run anything but the page's own function.
std::string menuRunScript(const std::string& id);

}  // namespace nurisol
