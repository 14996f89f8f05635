// Script texts the app injects into or evaluates in the page.
#pragma once

#include <cstdint>
#include <string>

namespace nurisol {

// Injected at document start into top frames: exposes the app version to the page and
// collects uncaught errors for the self-test report. VER goes in unescaped on purpose:
// it comes from our own Info.json.
std::string bootstrapScript(const std::string& VER, int64_t BUILD);

// Evaluated by the self-test: one JSON text describing the page.
extern const char* const kReportScript;

}  // namespace nurisol
