#include "app/selftest.h"

namespace nurisol {

const char* const kReportScript =
    "JSON.stringify({url: location.href, title: document.title, app: window.NURISOL_MAC, rooms: "
    "document.querySelectorAll('.room').length, errs: window.__errs})";

std::string selftestLine1(const ScriptResult& result) {
  return "SELFTEST " + result.value.value_or("nil") + " " + result.error;
}

std::string selftestLine2(const std::string& cookieHeader) {
  return std::string("SELFTEST cookie ") + (cookieHeader.empty() ? "없음(로그인 전)" : "있음");
}

}  // namespace nurisol
