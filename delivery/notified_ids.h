// The message ids this run has handled, so that a server that sends one message again is not
// notified and counted again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>

namespace nurisol {

// How many ids are kept one by one; older ones are covered by a floor.
inline constexpr size_t kNotifiedIdsKept = 10'000;

// Remembers the newest `kept` ids. When one more comes, the lowest is forgotten and becomes
// the floor: an id at or below the floor counts as handled. Ids only grow on the service, so
// a message that old is a replay, and the memory stays bounded whatever a server sends.
class NotifiedIds {
 public:
  explicit NotifiedIds(size_t kept = kNotifiedIdsKept) : kept(kept) {}

  // True the first time an id is seen (and remembers it), false for a repeat.
  bool firstTime(int64_t id);

 private:
  size_t kept;
  std::set<int64_t> ids;
  // No id is covered until one is forgotten.
  std::optional<int64_t> floor;
};

}  // namespace nurisol
