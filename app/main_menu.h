// The application's own menus: what the menu bar shows before the page adds any.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/menu_bar.h"

namespace nurisol {

// The application, edit, view and window menus, made from the table of menu commands.
// `mutedText`: until when notifications are off, or nullopt while they are on. `accountItems`:
// "계정" and its entries (see accountEntries), after "알림 끄기".
MenuBar mainMenuBar(const std::string& NAME, const std::string& VER, bool loginOn,
                    const std::optional<std::string>& mutedText = std::nullopt,
                    const std::vector<MenuItem>& accountItems = {});

}  // namespace nurisol
