// Whole-file reads and writes, and what a folder holds, for tests that work on real files.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "base/text_file.h"

namespace nurisol::testing_support {

namespace fs = std::filesystem;

// A file that readTextFile gives no value for reads as "", the same as an empty one, so callers
// that poll for a file need no separate check that it exists.
inline std::string readAll(const fs::path& file) { return readTextFile(file).value_or(""); }

inline void writeFile(const fs::path& file, const std::string& content,
                      fs::perms mode = fs::perms(0644)) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << content;
  // The mode is set in a step of its own because the umask can take bits away from a newly created
  // file.
  fs::permissions(file, mode);
}

// Every entry below `root`: its type, permission bits and content (or link target).
inline std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  // A root that does not exist gives an empty map, where the iterator below would throw.
  if (!fs::exists(fs::symlink_status(root))) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    auto status = it->symlink_status();
    std::string what = std::to_string(static_cast<int>(status.type())) + ":" +
                       std::to_string(static_cast<unsigned>(status.permissions()));
    if (fs::is_symlink(status))
      what += " -> " + fs::read_symlink(it->path()).string();
    else if (fs::is_regular_file(status))
      what += " " + readAll(it->path());
    tree[fs::relative(it->path(), root).string()] = what;
  }
  return tree;
}

inline std::vector<std::string> names(const fs::path& folder) {
  std::vector<std::string> found;
  for (const auto& entry : fs::directory_iterator(folder))
    found.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so sorting is what lets tests compare the result with
  // a fixed list.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace nurisol::testing_support
