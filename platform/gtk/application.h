// Entry into the GTK implementation. No toolkit header leaks through this file.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "app/config.h"
#include "app/paths.h"

namespace nurisol {

struct LaunchOptions {
  Config config;
  Delays delays;
  Paths paths;
  bool test = false;
  std::optional<std::string> trustCertPath;  // a PEM certificate trusted for HOST only
  std::filesystem::path appFolder;           // holds the executable and its icon
};

// Runs the application until it quits; returns the process exit status.
int runGtkApplication(const LaunchOptions& options, std::ostream& report);

}  // namespace nurisol
