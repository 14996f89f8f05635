#include "web/menus.h"

#include <algorithm>
#include <cctype>

#include "web/js_string.h"

namespace nurisol {
namespace {

MenuItem pageEntry(const Json& entry) {
  std::string title = readString(entry, "t").value_or("");
  if (title == "-") return separatorItem();
  MenuItem item = commandItem(title, "web-menu-run");
  if (auto key = readString(entry, "k"); key && key->size() == 1)
    item.key =
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>((*key)[0]))));
  item.argument = readString(entry, "id");
  auto off = entry.find("off");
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

void placePageMenus(MenuBar& bar, const std::vector<Menu>& pageMenus) {
  std::erase_if(bar, [](const Menu& m) { return m.fromPage; });
  for (size_t i = 0; i < pageMenus.size(); ++i) {
    size_t at = std::min(bar.size(), 2 + i);
    bar.insert(bar.begin() + static_cast<std::ptrdiff_t>(at), pageMenus[i]);
  }
}

std::string menuRunScript(const std::string& id) {
  std::string cleaned = id;
  std::erase(cleaned, '\'');
  return "window.__macMenuRun && __macMenuRun(" + jsString(cleaned) + ")";
}

}  // namespace nurisol
