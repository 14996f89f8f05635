/*
 * Fills a script in one pass, copying the text between placeholders and each value's code into a
 * new string, then checks that every value was used. Either kind of mismatch aborts.
 */
#include "web/script_template.h"

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <set>

namespace nurisol {
namespace {

[[noreturn]] void mismatched(std::string_view placeholder, const char* why) {
  std::fprintf(stderr, "nurisol: script placeholder %.*s %s\n", int(placeholder.size()),
               placeholder.data(), why);
  std::abort();
}

const ScriptValue* valueFor(std::string_view placeholder,
                            std::initializer_list<ScriptValue> values) {
  // The pointer stays valid after return: copying an initializer_list shares its elements, which
  // live as long as the caller's list.
  for (const auto& value : values)
    if (value.placeholder == placeholder) return &value;
  return nullptr;
}

}  // namespace

std::string fillScript(std::string_view script, std::initializer_list<ScriptValue> values) {
  // Underscores count as word characters, so "x__A__" does not match and "__A__B__" is one name,
  // not two.
  static const std::regex placeholder(R"(\b__[A-Z][A-Z0-9_]*__\b)");
  std::string filled;
  std::set<std::string_view> used;
  auto rest = script.begin();
  for (std::cregex_iterator it(script.data(), script.data() + script.size(), placeholder), end;
       it != end; ++it) {
    std::string_view name(script.data() + it->position(), size_t(it->length()));
    const ScriptValue* value = valueFor(name, values);
    if (!value) mismatched(name, "has no value");
    filled.append(rest, script.begin() + it->position());
    filled += value->code;
    // Only the original script is scanned, so positions stay right however long the inserted code
    // is.
    rest = script.begin() + it->position() + it->length();
    used.insert(value->placeholder);
  }
  filled.append(rest, script.end());
  for (const auto& value : values)
    if (!used.contains(value.placeholder)) mismatched(value.placeholder, "is not in the script");
  return filled;
}

}  // namespace nurisol
