/*
 * Turns the page's JSON definitions into menus, places them in the bar and builds the script that
 * reports a choice back. parsePageMenus comes first; its result feeds both choosableIds, which
 * gathers the ids that may be run, and placePageMenus, which can be called again whenever the
 * definitions change.
 */
#include "web/menus.h"

#include <algorithm>
#include <cctype>

#include "web/js_string.h"
#include "web/script_template.h"
#include "web/scripts/menu_run.js.h"

namespace nurisol {
namespace {

// The length in bytes of the UTF-8 character `text` starts with; 0 when it starts with none.
size_t firstCharacterLength(const std::string& text) {
  if (text.empty()) return 0;
  auto lead = static_cast<unsigned char>(text[0]);
  // The lead byte's high bits give the length: "ㅎ" is E3 85 8E, and E3 shifted right by 4 is 0xE,
  // so 3. A stray continuation byte gives 0.
  size_t length = lead < 0x80           ? 1
                  : (lead >> 5) == 0x6  ? 2
                  : (lead >> 4) == 0xE  ? 3
                  : (lead >> 3) == 0x1E ? 4
                                        : 0;
  if (length == 0 || text.size() < length) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
  return length;
}

// A key is one character, counted in characters, not bytes: "ㅎ" is a key as "N" is.
// Letters of the Latin alphabet are lowercased; other characters have no case here.
std::string pageMenuKey(const std::string& k) {
  // The first character must fill the whole string: "F1" has a first character of 1 byte but a
  // size of 2, so it gives no key.
  if (k.empty() || firstCharacterLength(k) != k.size()) return "";
  if (k.size() > 1) return k;
  return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(k[0]))));
}

MenuItem pageEntry(const Json& entry) {
  std::string title = readString(entry, "t").value_or("");
  if (title == "-") return separatorItem();
  MenuItem item = commandItem(title, kPageEntryCommand);
  if (auto key = readString(entry, "k")) item.key = pageMenuKey(*key);
  item.argument = readString(entry, "id");
  auto off = entry.find("off");
  // Only a boolean true disables the entry; a missing `off` or one of another type leaves it
  // enabled.
  item.enabled = !(off != entry.end() && off->is_boolean() && off->get<bool>());
  return item;
}

}  // namespace

std::vector<Menu> parsePageMenus(const std::vector<Json>& defs) {
  std::vector<Menu> menus;
  for (const auto& def : defs) {
    Menu menu{readString(def, "t").value_or(""), {}, true};
    for (const auto& entry : readObjects(def, "items")) menu.items.push_back(pageEntry(entry));
    menus.push_back(std::move(menu));
  }
  return menus;
}

std::set<std::string> choosableIds(const std::vector<Menu>& pageMenus) {
  std::set<std::string> ids;
  for (const auto& menu : pageMenus)
    for (const auto& item : menu.items)
      if (item.kind == MenuItem::Command && item.enabled && item.argument)
        ids.insert(*item.argument);
  return ids;
}

void placePageMenus(MenuBar& bar, const std::vector<Menu>& pageMenus) {
  // Old page menus go first, so repeated calls do not pile up and the positions below count from
  // the app's own menus.
  std::erase_if(bar, [](const Menu& m) { return m.fromPage; });
  for (size_t i = 0; i < pageMenus.size(); ++i) {
    // With five menus left, two page menus land at indexes 2 and 3; with one left, at 1 and 2,
    // still in order.
    size_t at = std::min(bar.size(), 2 + i);
    bar.insert(bar.begin() + static_cast<std::ptrdiff_t>(at), pageMenus[i]);
  }
}

std::string menuRunScript(const std::string& id) {
  std::string cleaned = id;
  std::erase(cleaned, '\'');
  return fillScript(embedded::kMenuRunJs, {{"__MENU_ID__", jsString(cleaned)}});
}

}  // namespace nurisol
