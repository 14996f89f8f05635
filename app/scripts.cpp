#include "app/scripts.h"

namespace nurisol {

std::string bootstrapScript(const std::string& VER, int64_t BUILD) {
  return "window.NURISOL_MAC = { ver: '" + VER + "', build: " + std::to_string(BUILD) +
         " }; window.__errs = []; addEventListener('error', e => __errs.push(String(e.message || "
         "e)));";
}

const char* const kReportScript =
    "JSON.stringify({url: location.href, title: document.title, app: window.NURISOL_MAC, rooms: "
    "document.querySelectorAll('.room').length, errs: window.__errs})";

}  // namespace nurisol
