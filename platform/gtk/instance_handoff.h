// Hands a launch to the instance of the app that already runs on the session bus, using GIO
// alone: the launcher links nothing else, so a second launch costs milliseconds, not the
// loading of GTK and WebKit.
#pragma once

#include <map>
#include <string>

namespace nurisol {

// Calls org.freedesktop.Application.Activate on `appId` without starting it. True when a
// running instance took the activation; false when none runs or the bus is out of reach.
bool activateRunningInstance(const char* appId, const char* objectPath,
                             const std::map<std::string, std::string>& platformData);

}  // namespace nurisol
