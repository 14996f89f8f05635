/*
 * Checks one list of names against another and puts the first kind of gap found into a sentence.
 */
#include "platform/stand_in_cover.h"

#include <algorithm>

namespace nurisol {

std::optional<std::string> standInGap(std::string_view library,
                                      const std::vector<std::string>& imports,
                                      const std::vector<std::string>& standIns) {
  // Tested first: with no imports the loop would find nothing missing and report full cover.
  if (imports.empty()) return std::string(library) + " calls none of the functions stood in for";
  std::vector<std::string> missing;
  for (const auto& name : imports) {
    bool covered = std::find(standIns.begin(), standIns.end(), name) != standIns.end();
    // A function imported twice is named once, at its first place.
    bool listed = std::find(missing.begin(), missing.end(), name) != missing.end();
    if (!covered && !listed) missing.push_back(name);
  }
  if (missing.empty()) return std::nullopt;
  std::string names;
  for (const auto& name : missing) names += (names.empty() ? "" : ", ") + name;
  return std::string(library) + " calls " + names + ", which the app has no stand-in for";
}

}  // namespace nurisol
