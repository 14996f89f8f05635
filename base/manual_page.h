// The manual page nurisol(1), written at build time from the option table --help uses, so the
// two cannot drift apart.
#pragma once

#include <string>
#include <string_view>

namespace nurisol {

// Text safe inside a roff line: backslashes written as \e, a leading dot or quote made literal.
std::string roffText(std::string_view text);

// An option's name as roff prints it: "--hidden" with real minus signs, "\-\-hidden".
std::string roffOption(std::string_view name);

// The whole page (UTF-8 man(7) source). `version` is the upstream version ("1.0.0"), `date`
// the release date (YYYY-MM-DD).
std::string manualPage(std::string_view version, std::string_view date);

}  // namespace nurisol
