#include "app/handoff.h"

namespace nurisol {

// The program's own name counts as an argument, so a plain launch has size 1.
bool mayHandOffToRunningInstance(const std::vector<std::string>& args) { return args.size() <= 1; }

std::map<std::string, std::string> activationPlatformData(
    const std::function<std::optional<std::string>(const char*)>& env) {
  std::map<std::string, std::string> data;
  // X11 startup notification, and its Wayland successor.
  if (auto id = env("DESKTOP_STARTUP_ID"); id && !id->empty()) data["desktop-startup-id"] = *id;
  // An empty variable is treated like an unset one, so the running instance is never handed a
  // blank token.
  if (auto token = env("XDG_ACTIVATION_TOKEN"); token && !token->empty())
    data["activation-token"] = *token;
  return data;
}

}  // namespace nurisol
