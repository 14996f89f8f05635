// The self-test report: two lines on standard output, then the app quits.
#pragma once

#include <string>

#include "platform/web_view.h"

namespace nurisol {

// Evaluated by the self-test: one JSON text describing the page (app/scripts/selftest_report.js).
extern const char* const kReportScript;

std::string selftestLine1(const ScriptResult& result);
std::string selftestLine2(const std::string& cookieHeader);

}  // namespace nurisol
