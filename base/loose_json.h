// Lenient readers over JSON from the service or the page: a field that is absent or of
// another type reads as nullopt (the caller picks the default); they never throw.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace nurisol {

using Json = nlohmann::json;

// A JSON number as a signed 64-bit integer: fractions dropped, out-of-range values clamped;
// true and false read as 1 and 0. Anything else: nullopt.
std::optional<int64_t> asInt(const Json& value);

// The value as a signed 64-bit integer only when it is exactly one: an integer in range, or a
// whole number written with a fraction part or exponent; nullopt for fractions, numbers out of
// range, and anything that is not a number.
std::optional<int64_t> asExactInt(const Json& value);

std::optional<int64_t> readInt(const Json& object, const char* key);
std::optional<std::string> readString(const Json& object, const char* key);

// An array counts only when every element is an object; otherwise it reads as empty.
std::vector<Json> readObjects(const Json& object, const char* key);
// The same records moved out of `object`, which keeps an emptied array: a record is never
// copied element by element.
std::vector<Json> takeObjects(Json& object, const char* key);

// How deeply arrays and objects may nest in decoded text. Copying, comparing and printing a
// value recurse once per level, so a deeper value could exhaust the stack; nothing the app
// reads comes near this.
inline constexpr int kMaxJsonDepth = 64;

// The text decoded as JSON; nullopt when it is not JSON or nests deeper than kMaxJsonDepth.
std::optional<Json> decodeJson(const std::string& text);

// The body decoded as by decodeJson, kept only when its top level is an object.
std::optional<Json> decodeObject(const std::string& body);

}  // namespace nurisol
