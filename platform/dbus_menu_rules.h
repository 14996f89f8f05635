// What the tray's menu (com.canonical.dbusmenu) answers to requests of any shape a caller on
// the session bus may send: every caller there is untrusted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/dbus_menu_entry.h"

namespace nurisol {

// Far beyond what a tray host asks for a menu of a few entries; larger requests are refused
// instead of answered entry by entry.
inline constexpr std::size_t kMaxMenuIds = 1000;
inline constexpr std::size_t kMaxMenuPropertyNames = 100;

// Whether a request naming `ids` items (or events) and `propertyNames` names is answered.
bool menuRequestFits(std::size_t ids, std::size_t propertyNames);

// The depth asked of an item's children in a layout of `depth` levels below it: one less, but
// a negative depth means every level and stays as it is (and 0, which shows no children).
int32_t childLayoutDepth(int32_t depth);

// The ids whose properties are answered: each known id once, in the order first asked.
std::vector<int32_t> menuIdsToAnswer(std::span<const int32_t> asked,
                                     const std::function<bool(int32_t)>& known);

// The entry with that id, at any depth; null for none (and for the root, 0).
const DBusMenuEntry* findMenuEntry(const std::vector<DBusMenuEntry>& entries, int32_t id);

}  // namespace nurisol
