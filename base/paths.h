// Where the app keeps its files: the XDG base directories under HOME.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace nurisol {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

struct Paths {
  std::filesystem::path config;        // $XDG_CONFIG_HOME/nurisol: the defaults key file
  std::filesystem::path data;          // $XDG_DATA_HOME/nurisol: web data, cookies
  std::filesystem::path cache;         // $XDG_CACHE_HOME/nurisol
  std::filesystem::path applications;  // $XDG_DATA_HOME/applications: our desktop entry
  std::filesystem::path spelling;      // data/enchant: enchant's folder (dictionaries, own words)
};

// An XDG variable counts only when it holds an absolute path; otherwise HOME's default.
Paths pathsFrom(const EnvLookup& env, const std::filesystem::path& home);

}  // namespace nurisol
