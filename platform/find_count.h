// What the find bar's match count says: shown as "3/12", and spoken in words for screen
// readers, which would read "3/12" as a fraction.
#pragma once

#include <string>

namespace nurisol {

struct FindCount {
  std::string shown;   // "" while nothing is searched for: the label is then hidden
  std::string spoken;  // the label's accessible name
  bool operator==(const FindCount&) const = default;
};

// `index` counts from 1 (0 when nothing is selected) among `total` matches of the text
// searched for; `searching` is false while the find text is empty.
FindCount findCount(bool searching, unsigned index, unsigned total);

}  // namespace nurisol
