// The program users start. A plain launch while the app runs brings its window back at once;
// otherwise this process becomes the app (same pid, arguments and environment).
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/handoff.h"
#include "base/app_id.h"
#include "platform/gtk/instance_handoff.h"

namespace {

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

std::filesystem::path appFolder(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) self = std::filesystem::absolute(argv0);
  return self.parent_path();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nurisol;
  if (mayHandOffToRunningInstance({argv, argv + argc}) &&
      activateRunningInstance(kAppId, kAppObjectPath, activationPlatformData(env)))
    return 0;
  auto app = appFolder(argv[0]) / kAppProgram;
  std::vector<char*> args{const_cast<char*>(app.c_str())};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv(app.c_str(), args.data());
  std::cerr << app.string() << ": " << std::strerror(errno) << '\n';
  return 127;
}
