// Process entry: computes the configuration, then hands over to the desktop toolkit.
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/app_del.h"
#include "base/app_id.h"
#include "base/command_line_flags.h"
#include "base/config.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/text_file.h"
#include "desktop/desktop_files.h"
#include "desktop/login_item.h"
#include "platform/gtk/application.h"

namespace {

const auto env = nurisol::environmentValue;

std::filesystem::path homeFolder() {
  if (auto home = env("HOME"); home && !home->empty()) return *home;
  const passwd* pw = getpwuid(getuid());
  return pw ? pw->pw_dir : "/";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nurisol;
  auto program = runningProgram(argv[0]);
  auto appFolder = program.parent_path();

  VersionInfo version = readVersionInfo(readTextFile(appFolder / "Info.json"));
  std::string whyIgnored;
  Site site = siteFor(NURISOL_DEFAULT_HOST, env("NURISOL_SITE"), &whyIgnored);
  if (!whyIgnored.empty()) std::cerr << "NURISOL_SITE ignored: " << whyIgnored << '\n';

  LaunchOptions options;
  options.config = makeConfig(version, site);
  options.delays = Delays::scaled(positiveFactor(env("NURISOL_TIME_SCALE")));
  options.paths = pathsFrom(env, homeFolder());
  // Enchant reads it whenever WebKit asks for a dictionary. Set here, while this is the only
  // thread: setenv races every thread that reads the environment, and GLib, D-Bus and WebKit
  // start theirs as soon as the toolkit does. Programs the app opens are started without it
  // (see the workspace), so they keep their own dictionaries.
  setenv("ENCHANT_CONFIG_DIR", options.paths.spelling.c_str(), 1);
  std::vector<std::string> args(argv, argv + argc);
  options.args = args;
  options.flags = CommandLineFlags::read(args);
  options.trustCertPath = env("NURISOL_TRUST_CERT");
  options.appFolder = appFolder;
  // Desktop entries, autostart and the relaunch after an update start the launcher beside us.
  auto launcher = appFolder / kLauncherProgram;
  options.config.executable = launcher.string();
  options.config.autostartFile = autostartFile(env, homeFolder()).string();
  // A download of the size of the app is no job for XDG_RUNTIME_DIR, a small folder in memory.
  options.config.updateTempDir = (options.paths.cache / "update").string();

  // --help and --version answer and end: nothing of the desktop is touched for them.
  if (options.flags.answerOnly) return runGtkApplication(options, nullptr);
  RegistrationFacts facts{options.config.channel, options.flags.selftest,
                          runningBundle(program, options.config.NAME).problem.empty(),
                          hasSystemEntry(systemDataFolders(env))};
  updateDesktopFiles(registrationFor(facts),
                     desktopFilesIn(options.paths.applications.parent_path()), options.config.NAME,
                     launcher, appIconIn(appFolder));
  if (!options.flags.selftest)
    if (auto error = upgradeLogin(options.config.autostartFile, options.config.NAME,
                                  loginLaunch(options.config.channel, launcher)))
      std::cerr << "launch at login: " << *error << '\n';
  return runGtkApplication(options, [](Platform& platform, const LaunchOptions& running) {
    return std::make_unique<AppDel>(running.config, running.delays, platform,
                                    running.flags.selftest, std::cout, running.flags.hidden,
                                    running.flags.account);
  });
}
