// Which program the launcher becomes: the app beside it, found only from the path the system
// reports for the launcher. A guess from argv[0] or the working folder could start any
// nurisol-main that happens to sit there.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace nurisol {

struct AppProgram {
  std::filesystem::path path;  // empty when there is a problem
  std::string problem;         // why the app cannot be found; empty when it can
};

// `launcher` is the launcher's own absolute path, nullopt when it could not be read (then
// `whyUnknown` says why).
AppProgram appProgramBeside(const std::optional<std::filesystem::path>& launcher,
                            const std::string& whyUnknown);

}  // namespace nurisol
