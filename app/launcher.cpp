// The program users start. A plain launch while the app runs brings its window back at once;
// otherwise this process becomes the app (same pid, arguments and environment).
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/app_program.h"
#include "app/handoff.h"
#include "base/app_id.h"
#include "base/process.h"
#include "platform/gtk/instance_handoff.h"

int main(int argc, char** argv) {
  using namespace nurisol;
  if (mayHandOffToRunningInstance({argv, argv + argc}) &&
      activateRunningInstance(kAppId, kAppObjectPath, activationPlatformData(environmentValue)))
    return 0;
  std::string whyUnknown;
  auto target = appProgramBeside(ownExecutable(&whyUnknown), whyUnknown);
  if (!target.problem.empty()) {
    std::cerr << kLauncherProgram << ": " << target.problem << '\n';
    return 1;
  }
  const auto& app = target.path;
  std::vector<char*> args{const_cast<char*>(app.c_str())};
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execv(app.c_str(), args.data());
  std::cerr << app.string() << ": " << std::strerror(errno) << '\n';
  return 127;
}
