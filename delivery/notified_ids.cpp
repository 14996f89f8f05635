#include "delivery/notified_ids.h"

namespace nurisol {
namespace {

// FNV-1a: texts that differ differ here too, but for a chance of one in 2^64.
uint64_t fingerprint(std::string_view text) {
  uint64_t hash = 14695981039346656037u;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211u;
  }
  return hash;
}

}  // namespace

MessageSeen NotifiedIds::see(int64_t id, std::string_view text) {
  if (floor && id <= *floor) return MessageSeen::Again;
  uint64_t print = fingerprint(text);
  auto [entry, inserted] = texts.try_emplace(id, print);
  if (!inserted) {
    if (entry->second == print) return MessageSeen::Again;
    entry->second = print;
    return MessageSeen::Edited;
  }
  if (texts.size() > kept) {
    floor = texts.begin()->first;
    texts.erase(texts.begin());
  }
  return MessageSeen::First;
}

}  // namespace nurisol
