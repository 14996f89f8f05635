// The menu bar: built once at launch, its commands dispatched by name.
#include "app/app_del.h"

namespace nurisol {

void AppDel::buildMenuBar() {
  baseMenu = mainMenuBar(config.NAME, config.VER, loginOn());
  platform.menus.setCommandHandler(
      [this](const std::string& command, const std::optional<std::string>& argument) {
        runCommand(command, argument);
      });
  platform.menus.show(baseMenu);
}

void AppDel::runCommand(const std::string& command, const std::optional<std::string>& argument) {
  if (command == "check-update") return checkUpdate(false);
  if (command == "toggle-login") return toggleLogin();
  if (command == "reload") return reload();
  if (command == "in-browser") return inBrowser();
  if (command == "zoom-in") return zoomIn();
  if (command == "zoom-out") return zoomOut();
  if (command == "zoom-reset") return zoomReset();
  if (command == "show-main") return showMain();
  if (command == "web-menu-run") return webMenuRun(argument);
}

}  // namespace nurisol
