// Giving back the memory a released page leaves behind.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace nurisol {

struct MappedRange {
  uintptr_t start = 0;
  uintptr_t end = 0;
};

// A line of /proc/self/maps whose pages the kernel may drop and read again from their file when
// touched: a mapping of a file that the process never writes (code and read-only data of the
// program and its libraries). Writable mappings hold the process's own state; anonymous ones
// have no file to come back from.
std::optional<MappedRange> fileBackedReadOnly(std::string_view mapsLine);

// After the engine's page and processes are gone, the libraries they touched stay resident in
// the app (GTK's and WebKit's code mostly): asks the kernel to drop the pages only this process
// maps (those shared with other programs stay), and returns freed heap to the system. Whatever
// is touched again comes back from the file. Returns the number of ranges handed over.
int pageOutWhatOnlyThisProcessReads();

}  // namespace nurisol
