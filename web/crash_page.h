// The page a view shows when its web process keeps ending.
#pragma once

#include <string>

namespace nurisol {

// What happened, and a way to try again: a link to HOME.
std::string crashPage(const std::string& HOME);

}  // namespace nurisol
