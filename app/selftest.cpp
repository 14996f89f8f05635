#include "app/selftest.h"

#include <iostream>

#include "app/app_del.h"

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

// Each line is flushed before the next step, so a reader sees line 1 even if line 2 never comes.
void AppDel::runSelftestReport() {
  web->evaluate(kReportScript, [this](const ScriptResult& result) {
    report << selftestLine1(result) << '\n' << std::flush;
    delivery.cookieHeader([this](const std::string& header) {
      report << selftestLine2(header) << '\n' << std::flush;
      platform.shell.quit();
    });
  });
}

}  // namespace nurisol
