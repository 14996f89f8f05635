#include "app/selftest.h"

#include "app/scripts/selftest_report.js.h"

namespace nurisol {

const char* const kReportScript = embedded::kSelftestReportJs;

std::string selftestLine1(const ScriptResult& result) {
  return "SELFTEST " + result.value.value_or("nil") + " " + result.error;
}

std::string selftestLine2(const std::string& cookieHeader) {
  return std::string("SELFTEST cookie ") + (cookieHeader.empty() ? "없음(로그인 전)" : "있음");
}

std::string selftestAccountLine(const std::string& label, const std::string& cookieHeader) {
  return "SELFTEST cookie " + label + ": " + (cookieHeader.empty() ? "없음(로그인 전)" : "있음");
}

}  // namespace nurisol
