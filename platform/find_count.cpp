/*
 * Formats the match count: index 3 of 12 shows "3/12", and zero matches give fixed words instead.
 */
#include "platform/find_count.h"

namespace nurisol {

FindCount findCount(bool searching, unsigned index, unsigned total) {
  if (!searching) return {};
  if (total == 0) return {"없음", "찾은 것 없음"};
  return {std::to_string(index) + "/" + std::to_string(total),
          std::to_string(total) + "개 중 " + std::to_string(index) + "번째"};
}

}  // namespace nurisol
