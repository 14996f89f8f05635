// What the command line asks of this run, read before the toolkit starts: the toolkit's own
// parser runs later and only knows the options --help lists.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace nurisol {

struct CommandLineFlags {
  // Any argument, the program's name included, exactly "--selftest".
  bool selftest = false;
  // --gapplication-service after the program's name: the session bus started the app to
  // answer an activation.
  bool service = false;
  // --hidden after the program's name: start without showing a window.
  bool hidden = false;
  // --help, -h, --help-all or --version after the program's name: the app prints the answer
  // and ends without touching the desktop.
  bool answerOnly = false;
  // --account NAME or --account=NAME after the program's name: show that account's page.
  std::optional<std::string> account;

  // The flags of `args` (argv, element 0 the program's name); each counts only as the exact
  // whole argument.
  static CommandLineFlags read(const std::vector<std::string>& args);
};

}  // namespace nurisol
