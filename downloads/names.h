// Where a download is saved: the suggested name in the Downloads folder, or the first free
// "base (N).ext" from 2 upward. Names stay within 255 bytes, the file systems' limit: the base
// is shortened, between characters, and the extension kept.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace nurisol {

using PathTaken = std::function<bool(const std::filesystem::path&)>;

std::filesystem::path freeDownloadPath(const std::filesystem::path& folder,
                                       const std::string& suggested, const PathTaken& taken);

// The engine's suggestion reduced to a plain file name: no folders, never empty or a dot name,
// at most 255 bytes.
std::string safeDownloadName(const std::string& suggested);

}  // namespace nurisol
