// Just enough URL parsing for the app's decisions: scheme, host, percent-decoded path.
#pragma once

#include <optional>
#include <string>

namespace nurisol {

struct Url {
  std::string scheme;               // lower case as written, without ':'; empty when there is none
  std::optional<std::string> host;  // present only with an authority ("//host")
  std::optional<int> port;          // as written; -1 when it is not a number
  std::string path;                 // percent-decoded
};

Url parseUrl(const std::string& text);

// Scheme, host and port all equal; a missing port is the scheme's default (443, 80).
bool sameOrigin(const Url& a, const Url& b);

}  // namespace nurisol
