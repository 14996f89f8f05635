// The script the app injects into the service's pages.
#pragma once

#include <cstdint>
#include <string>

namespace nurisol {

// Injected at document start into top frames: exposes the app version to the page and
// collects uncaught errors for the self-test report. VER goes in unescaped on purpose:
// it comes from our own Info.json.
std::string bootstrapScript(const std::string& VER, int64_t BUILD);

}  // namespace nurisol
