#include "base/command_line.h"

namespace nurisol {

std::string versionText(const Config& config) {
  return config.NAME + " " + config.VER + " (" + std::to_string(config.BUILD) + ")";
}

bool asksOnlyForAnAnswer(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--help" || args[i] == "-h" || args[i] == "--help-all" || args[i] == "--version")
      return true;
  return false;
}

bool hasHiddenFlag(const std::vector<std::string>& args) {
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == "--hidden") return true;
  return false;
}

}  // namespace nurisol
