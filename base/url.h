// Just enough URL parsing for the app's decisions: scheme, host, percent-decoded path.
#pragma once

#include <optional>
#include <string>

namespace nurisol {

struct Url {
  std::string scheme;               // lower case as written, without ':'; empty when there is none
  std::optional<std::string> host;  // present only with an authority ("//host")
  std::string path;                 // percent-decoded
};

Url parseUrl(const std::string& text);

}  // namespace nurisol
