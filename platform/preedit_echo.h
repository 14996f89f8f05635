// Telling an input method's echo of a syllable the page already has from real input.
//
// When the focus leaves a text field mid-syllable, the web engine puts the syllable being
// composed into the page itself and then resets the input method. ibus answers such a reset by
// committing that same syllable (its Hangul preedit is one the client commits), so without this
// the page would get it twice.
#pragma once

#include <string>

namespace nurisol {

class PreeditEcho {
 public:
  // The input method's preedit as it stands now ("" when there is none).
  void preeditShown(const std::string& text);
  // The page took the preedit as it was, and the input method is being reset.
  void pageTookPreedit();
  // A key reached the input method: what it commits from now on was typed.
  void keyPressed();
  // True when `committed` is the syllable the page already took; each echo is dropped once.
  bool isEcho(const std::string& committed);

 private:
  std::string shown;     // the preedit the page knows
  std::string expected;  // the echo still to come, if any
};

}  // namespace nurisol
