#include "platform/preedit_echo.h"

namespace nurisol {

void PreeditEcho::preeditShown(const std::string& text) {
  shown = text;
  // A new syllable started: nothing said before it can still be an echo.
  if (!text.empty()) expected.clear();
}

void PreeditEcho::pageTookPreedit() { expected = shown; }

void PreeditEcho::keyPressed() { expected.clear(); }

bool PreeditEcho::isEcho(const std::string& committed) {
  bool echo = !expected.empty() && committed == expected;
  expected.clear();
  return echo;
}

}  // namespace nurisol
