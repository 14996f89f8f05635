#include "base/command_line.h"

namespace nurisol {

std::string versionText(const Config& config) {
  return config.NAME + " " + config.VER + " (" + std::to_string(config.BUILD) + ")";
}

bool asksOnlyForAnAnswer(const std::vector<std::string>& args) {
  for (const char* option : {"--help", "-h", "--help-all", "--version"})
    if (hasOption(args, option)) return true;
  return false;
}

bool hasHiddenFlag(const std::vector<std::string>& args) { return hasOption(args, "--hidden"); }

}  // namespace nurisol
