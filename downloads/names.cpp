#include "downloads/names.h"

namespace nurisol {

std::filesystem::path freeDownloadPath(const std::filesystem::path& folder,
                                       const std::string& suggested, const PathTaken& taken) {
  std::string base = suggested, extension;
  if (size_t dot = suggested.rfind('.'); dot != std::string::npos) {
    base = suggested.substr(0, dot);
    extension = suggested.substr(dot + 1);
  }
  std::filesystem::path candidate = folder / suggested;
  for (long counter = 2; taken(candidate); ++counter) {
    std::string name = base + " (" + std::to_string(counter) + ")";
    if (!extension.empty()) name += "." + extension;
    candidate = folder / name;
  }
  return candidate;
}

std::string safeDownloadName(const std::string& suggested) {
  std::string name = suggested.substr(suggested.find_last_of('/') + 1);
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

}  // namespace nurisol
