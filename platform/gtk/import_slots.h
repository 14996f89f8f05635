// The slots through which a loaded library calls the functions it imports (its global offset
// table), read from the library as loaded in this process, and pointed elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nurisol::gtk {

struct ImportSlot {
  std::string name;  // the imported function
  void** slot;       // where the library reads its address from at each call
};

// The import slots of the functions whose names start with `prefix` in the loaded library
// whose file name starts with `library` (e.g. "libwebkitgtk-6.0.so"). Nullopt when no such
// library is loaded, or when one of those imports is reached otherwise than through a slot of
// its own.
std::optional<std::vector<ImportSlot>> importSlots(std::string_view library,
                                                   std::string_view prefix);

// Writes each address into its slot, read-only slots included; all of them or, when one
// cannot be written, none (those written are put back). True when all are written.
bool writeSlots(const std::vector<std::pair<void**, void*>>& writes);

}  // namespace nurisol::gtk
