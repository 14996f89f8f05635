// The scripts the app puts into pages are files (web/scripts/*.js, compiled in by
// cmake/embed.cmake) with placeholders for the values only known at run time (the service's
// address, the app's version, limits), filled when the app makes the script.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace nurisol {

// A placeholder is a name in capitals between double underscores, such as __SITE_PREFIX__: an
// identifier to JavaScript, so a script file as written parses (tools/check-scripts parses
// each as written and with every placeholder a literal).
struct ScriptValue {
  std::string_view placeholder;  // "__SITE_PREFIX__"
  std::string code;  // what goes in its place, as JavaScript: jsString(...) for any outside text
};

// `script` with every placeholder replaced by its value's code; what goes in is not searched for
// placeholders again. A placeholder without a value, or a value whose placeholder does not occur,
// is a mistake in the app's own scripts: the process stops, naming it.
std::string fillScript(std::string_view script, std::initializer_list<ScriptValue> values);

}  // namespace nurisol
