// The application's own menus: what the menu bar shows before the page adds any.
#pragma once

#include <string>

#include "platform/menu_bar.h"

namespace nurisol {

// The application, edit, view and window menus, made from the table of menu commands.
MenuBar mainMenuBar(const std::string& NAME, const std::string& VER, bool loginOn);

}  // namespace nurisol
