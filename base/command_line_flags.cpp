#include "base/command_line_flags.h"

#include <string_view>

namespace nurisol {
namespace {

// True when an argument after the program's name is exactly `option`.
bool hasOption(const std::vector<std::string>& args, std::string_view option) {
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] == option) return true;
  return false;
}

// The value of --account: the next argument, or what follows "--account=". The last one counts.
std::optional<std::string> accountOption(const std::vector<std::string>& args) {
  constexpr std::string_view kJoined = "--account=";
  std::optional<std::string> value;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--account" && i + 1 < args.size()) value = args[++i];
    else if (args[i].starts_with(kJoined)) value = args[i].substr(kJoined.size());
  }
  return value;
}

}  // namespace

CommandLineFlags CommandLineFlags::read(const std::vector<std::string>& args) {
  CommandLineFlags flags;
  for (const auto& arg : args)
    if (arg == "--selftest") flags.selftest = true;
  flags.service = hasOption(args, "--gapplication-service");
  flags.hidden = hasOption(args, "--hidden");
  flags.account = accountOption(args);
  for (const char* option : {"--help", "-h", "--help-all", "--version"})
    if (hasOption(args, option)) flags.answerOnly = true;
  return flags;
}

}  // namespace nurisol
