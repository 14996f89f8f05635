#include "app/main_menu.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/menu_commands.h"

namespace nurisol {
namespace {

// The titles of the application's menus, in MenuPlace order; the first goes by the app's name.
constexpr const char* kMenuTitles[] = {"", "편집", "보기", "창"};

}  // namespace

MenuBar mainMenuBar(const std::string& NAME, const std::string& VER, bool loginOn,
                    const std::optional<std::string>& mutedText,
                    const std::vector<MenuItem>& accountItems) {
  MenuBar bar;
  for (const char* title : kMenuTitles) bar.push_back(Menu{title, {}});
  bar.front().items.push_back(infoItem(NAME + " " + VER));
  bool muteShown = false, accountsShown = false;
  for (const auto& command : menuCommands()) {
    if (command.menu == MenuPlace::MuteMenu && !std::exchange(muteShown, true))
      std::ranges::move(muteEntries(mutedText), std::back_inserter(bar.front().items));
    if (command.menu == MenuPlace::AccountMenu && !std::exchange(accountsShown, true))
      std::ranges::copy(accountItems, std::back_inserter(bar.front().items));
    if (command.menu >= MenuPlace::PageMenus) continue;
    auto& items = bar.at(static_cast<size_t>(command.menu)).items;
    if (command.has(kStartsGroup)) items.push_back(separatorItem());
    MenuItem item =
        commandItem(menuLabel(command, NAME), std::string(command.id), std::string(command.key));
    item.checkable = command.has(kCheckMark);
    item.checked = command.runs(AppCommand::ToggleLogin) && loginOn;
    items.push_back(std::move(item));
  }
  return bar;
}

}  // namespace nurisol
