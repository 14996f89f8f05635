// Text handed to a script of ours as a string literal.
#pragma once

#include <string>

namespace nurisol {

// The text as a double-quoted JSON string, which is also a JavaScript string literal: quotes,
// backslashes and line ends escaped, so no text can end the literal early. Invalid UTF-8 is
// replaced, never thrown on.
std::string jsString(const std::string& text);

}  // namespace nurisol
