// What the launcher decides before anything big is loaded: whether a launch may go to the
// instance already running, and what it tells that instance about the launch.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nurisol {

// A plain launch (no arguments) only brings the running instance's window back; anything
// else (a self-test, D-Bus activation's flag) is for the app itself to read.
bool mayHandOffToRunningInstance(const std::vector<std::string>& args);

// The startup tokens the desktop gave this launch, keyed as GApplication's platform data,
// so the running instance's window may take the focus.
std::map<std::string, std::string> activationPlatformData(
    const std::function<std::optional<std::string>(const char*)>& env);

}  // namespace nurisol
