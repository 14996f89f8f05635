// The self-test report: two lines on standard output (and one per account when there are
// several), then the app quits.
#pragma once

#include <string>

#include "platform/web_view.h"

namespace nurisol {

// Evaluated by the self-test: one JSON text describing the page (app/scripts/selftest_report.js).
extern const char* const kReportScript;

std::string selftestLine1(const ScriptResult& result);
std::string selftestLine2(const std::string& cookieHeader);
// With two or more accounts, one more line for each: whether its session has the cookie.
std::string selftestAccountLine(const std::string& label, const std::string& cookieHeader);

}  // namespace nurisol
