// Whether the app's stand-ins answer every call a library makes into another one.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nurisol {

// Nullopt when every function in `imports` (what `library` calls) has a stand-in in
// `standIns`; else why not, naming the functions without one. A library that calls none at all
// is not covered either: its calls go some way the app does not know.
std::optional<std::string> standInGap(std::string_view library,
                                      const std::vector<std::string>& imports,
                                      const std::vector<std::string>& standIns);

}  // namespace nurisol
