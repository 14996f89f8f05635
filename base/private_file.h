// Files that must be new and the user's own: a download saved to disk, the update archive.
#pragma once

#include <filesystem>

namespace nurisol {

// Opens `file` for writing, readable by the user alone, only if nothing has that name yet:
// an existing file, and a link (dangling or not), make it fail, so nothing is ever written
// through what someone else put there. A file descriptor (close-on-exec), or -1 with errno set.
int createPrivateFile(const std::filesystem::path& file);

}  // namespace nurisol
