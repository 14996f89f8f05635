/*
 * Reads JSON that may have any shape, testing the type before each get so that a mismatch becomes
 * nullopt or an empty vector. decodeJson turns text into a value of bounded depth, decodeObject
 * narrows that to objects, and the read functions pick fields out of such a value.
 */
#include "base/loose_json.h"

#include <cmath>
#include <limits>

namespace nurisol {

std::optional<int64_t> asInt(const Json& value) {
  constexpr auto kMax = std::numeric_limits<int64_t>::max();
  constexpr auto kMin = std::numeric_limits<int64_t>::min();
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  // is_number_integer is true for unsigned values as well, so these are handled first:
  // 18446744073709551615 clamps to the maximum instead of turning negative.
  if (value.is_number_unsigned()) {
    auto n = value.get<uint64_t>();
    return n > static_cast<uint64_t>(kMax) ? kMax : static_cast<int64_t>(n);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  if (value.is_number_float()) {
    // Truncation goes toward zero: -2.7 becomes -2.
    double d = std::trunc(value.get<double>());
    if (std::isnan(d)) return std::nullopt;
    // Converting an out-of-range double is undefined: clamp first.
    if (d >= 9223372036854775807.0) return kMax;
    if (d <= -9223372036854775808.0) return kMin;
    return static_cast<int64_t>(d);
  }
  return std::nullopt;
}

std::optional<int64_t> asExactInt(const Json& value) {
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<int64_t>();
  if (value.is_number_unsigned()) {
    auto n = value.get<uint64_t>();
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(n);
  }
  if (!value.is_number_float()) return std::nullopt;
  // 3.0 and 1e3 pass as 3 and 1000. 2.5 differs from its truncation, and so does NaN, which equals
  // nothing.
  double d = value.get<double>();
  // 2^63 itself is out of range; every double below it converts exactly.
  if (std::trunc(d) != d || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
    return std::nullopt;
  return static_cast<int64_t>(d);
}

std::optional<int64_t> readInt(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  // A key that holds null gives nullopt, just like an absent one.
  return it == object.end() ? std::nullopt : asInt(*it);
}

std::optional<std::string> readString(const Json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

namespace {

// The array under `key` when every element is an object.
const Json* objectArray(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return nullptr;
  for (const auto& element : *it)
    if (!element.is_object()) return nullptr;
  // Points into `object`, so it is good only while that stays unchanged. An empty array gives a
  // pointer too, not null.
  return &*it;
}

}  // namespace

std::vector<Json> readObjects(const Json& object, const char* key) {
  const Json* array = objectArray(object, key);
  if (!array) return {};
  return std::vector<Json>(array->begin(), array->end());
}

std::vector<Json> takeObjects(Json& object, const char* key) {
  // Checked first because operator[] would add a missing key and get_ref would throw on another
  // type.
  if (!objectArray(object, key)) return {};
  auto& array = object[key].get_ref<Json::array_t&>();
  std::vector<Json> records = std::move(array);
  // A moved-from vector has unspecified contents; clearing makes it surely empty.
  array.clear();
  return records;
}

std::optional<Json> decodeJson(const std::string& text) {
  // The parser itself keeps its nesting on the heap; stop keeping values past the limit and
  // reject the whole text.
  bool tooDeep = false;
  auto limitDepth = [&tooDeep](int depth, Json::parse_event_t event, Json&) {
    bool opens =
        event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start;
    // The outermost array or object reports depth 0, so 64 nested levels pass and the opening of a
    // 65th sets the flag.
    if (opens && depth >= kMaxJsonDepth) tooDeep = true;
    // Returning false only leaves values out, and what remains could still look valid; hence the
    // flag read after the parse.
    return !tooDeep;
  };
  Json value = Json::parse(text, limitDepth, /*allow_exceptions=*/false);
  if (tooDeep || value.is_discarded()) return std::nullopt;
  return value;
}

std::optional<Json> decodeObject(const std::string& body) {
  auto value = decodeJson(body);
  if (!value || !value->is_object()) return std::nullopt;
  return value;
}

}  // namespace nurisol
