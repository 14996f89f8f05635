#include "web/bootstrap.h"

namespace nurisol {

std::string bootstrapScript(const std::string& VER, int64_t BUILD) {
  return "window.NURISOL_MAC = { ver: '" + VER + "', build: " + std::to_string(BUILD) +
         " }; window.__errs = []; addEventListener('error', e => __errs.push(String(e.message || "
         "e)));";
}

}  // namespace nurisol
