/*
 * Walks menu entries depth first, each before its submenu's, compares menus regardless of check
 * marks, and parses integer arguments strictly.
 */
#include "platform/menu_rules.h"

#include <charconv>

namespace nurisol {
namespace {

void clearChecks(std::vector<MenuItem>& items) {
  for (auto& item : items) {
    item.checked = false;
    clearChecks(item.items);
  }
}

}  // namespace

void forEachEntry(const std::vector<MenuItem>& items,
                  const std::function<void(const MenuItem&)>& visit) {
  for (const auto& item : items) {
    visit(item);
    forEachEntry(item.items, visit);
  }
}

bool sameShape(const Menu& a, const Menu& b) {
  // Cleared on copies, so the callers' menus keep their marks; titles, keys, enabled and checkable
  // still count.
  Menu plainA = a, plainB = b;
  clearChecks(plainA.items);
  clearChecks(plainB.items);
  return plainA == plainB;
}

// from_chars takes no plus sign, spaces or base prefixes: only what to_string writes back.
std::optional<int32_t> integerArgument(std::string_view text) {
  int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "60x" stops at the x and is refused, not read as 60; 2147483648 is out of range.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

}  // namespace nurisol
