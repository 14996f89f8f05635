// Lines for end-to-end tests about what no window tool can read (a label's text, the spelling
// dictionaries). Printed on stderr only when NURISOL_TEST_HOOKS=1.
#pragma once

#include <glib.h>

#include <cstring>
#include <string>

namespace nurisol::gtk {

inline bool testHooks() {
  static const bool on = [] {
    const char* value = g_getenv("NURISOL_TEST_HOOKS");
    return value && std::strcmp(value, "1") == 0;
  }();
  return on;
}

inline void testReport(const std::string& line) {
  if (testHooks()) g_printerr("%s\n", line.c_str());
}

}  // namespace nurisol::gtk
