// The message ids this run has handled, with what each said, so that a server that sends one
// message again is not notified and counted again, and one that sends it edited is told apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace nurisol {

// How many ids are kept one by one; older ones are covered by a floor.
inline constexpr size_t kNotifiedIdsKept = 10'000;

// What a message is to this run.
enum class MessageSeen {
  First,   // never handled: notify and count it
  Edited,  // handled, with another text: the shown notification says the new one
  Again,   // handled, as it is now, or too long ago to tell
};

// Remembers the newest `kept` ids, each with a fingerprint of its text (64 bits, so memory
// stays small whatever a message says). When one more comes, the lowest is forgotten and becomes
// the floor: an id at or below the floor counts as handled. Ids only grow on the service, so a
// message that old is a replay, and the memory stays bounded whatever a server sends.
class NotifiedIds {
 public:
  explicit NotifiedIds(size_t kept = kNotifiedIdsKept) : kept(kept) {}

  // Remembers the id with this text and says what the message is.
  MessageSeen see(int64_t id, std::string_view text);

 private:
  size_t kept;
  std::map<int64_t, uint64_t> texts;  // id, fingerprint of its text
  // No id is covered until one is forgotten.
  std::optional<int64_t> floor;
};

}  // namespace nurisol
