// Entry into the GTK implementation. No toolkit header leaks through this file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/command_line_flags.h"
#include "base/config.h"
#include "base/paths.h"
#include "platform/platform.h"

namespace nurisol {

struct LaunchOptions {
  Config config;
  Delays delays;
  Paths paths;
  CommandLineFlags flags;                    // what the arguments ask of this run
  std::vector<std::string> args;             // the command line as given, for the option parser
  std::optional<std::string> trustCertPath;  // a PEM certificate trusted for HOST only
  std::filesystem::path appFolder;           // holds the executable and its icon
};

// Makes the application object once the platform is up (on the main thread). The platform and
// the options it gets are a copy that lives until the process ends, like the object it makes:
// the poll thread may still read the configuration while the process exits.
using AppFactory = std::function<std::unique_ptr<ApplicationEvents>(Platform& platform,
                                                                    const LaunchOptions& options)>;

// Runs the application until it quits; returns the process exit status.
int runGtkApplication(const LaunchOptions& options, AppFactory factory);

}  // namespace nurisol
