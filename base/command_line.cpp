/*
 * Joins three Config fields into one line, without a line break.
 */
#include "base/command_line.h"

namespace nurisol {

std::string versionText(const Config& config) {
  return config.NAME + " " + config.VER + " (" + std::to_string(config.BUILD) + ")";
}

}  // namespace nurisol
