/*
 * Serialises the text as a lone JSON string, quotes included, without indentation.
 */
#include "web/js_string.h"

#include "base/loose_json.h"

namespace nurisol {

std::string jsString(const std::string& text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace nurisol
