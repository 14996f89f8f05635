// The menu bar: built once at launch, its commands dispatched by name.
#include "app/app_del.h"
#include "app/main_menu.h"
#include "web/menus.h"

namespace nurisol {

void AppDel::buildMenuBar() {
  baseMenu = mainMenuBar(config.NAME, config.VER, loginOn());
  platform.menus.setCommandHandler(
      [this](const std::string& command, const std::optional<std::string>& argument) {
        runCommand(command, argument);
      });
  platform.menus.show(baseMenu);
}

void AppDel::showPageMenus(const std::vector<Menu>& menus) {
  if (baseMenu.empty()) return;
  placePageMenus(baseMenu, menus);
  platform.menus.show(baseMenu);
}

void AppDel::runCommand(const std::string& command, const std::optional<std::string>& argument) {
  requireMainThread(platform.queue, "runCommand");
  if (command == "check-update") return updater.checkUpdate(false);
  if (command == "toggle-login") return toggleLogin();
  if (command == "reload") return webContent.reload();
  if (command == "in-browser") return webContent.inBrowser();
  if (command == "zoom-in") return webContent.zoomIn();
  if (command == "zoom-out") return webContent.zoomOut();
  if (command == "zoom-reset") return webContent.zoomReset();
  if (command == "show-main") return showMain();
  if (command == "web-menu-run") return webContent.webMenuRun(argument);
}

}  // namespace nurisol
