// What both entry points (the app and its launcher) read about their own process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace nurisol {

inline std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// The running program's absolute path: the app finds its folder (Info.json, the icon, the
// launcher beside it) from there.
inline std::filesystem::path runningProgram(const char* argv0) {
  std::error_code ec;
  auto program = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv0) : program;
}

}  // namespace nurisol
