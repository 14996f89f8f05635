#include "delivery/notified_ids.h"

namespace nurisol {

bool NotifiedIds::firstTime(int64_t id) {
  if (floor && id <= *floor) return false;
  if (!ids.insert(id).second) return false;
  if (ids.size() > kept) {
    floor = *ids.begin();
    ids.erase(ids.begin());
  }
  return true;
}

}  // namespace nurisol
