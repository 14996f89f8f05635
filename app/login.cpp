// The launch-at-login switch of the application menu.
#include "app/app_del.h"
#include "app/login_item.h"

namespace nurisol {

bool AppDel::loginOn() const { return nurisol::loginOn(config.autostartFile); }

// The check mark shows what the autostart entry says after the attempt, not what was asked.
void AppDel::toggleLogin() {
  auto error = loginOn() ? unregisterLogin(config.autostartFile)
                         : registerLogin(config.autostartFile, config.NAME,
                                         loginLaunch(config.channel, config.executable));
  if (error) {
    AlertText alert = loginFailureAlert(*error);
    platform.workspace.alert(alert.title, alert.message);
  }
  for (auto& menu : baseMenu)
    for (auto& item : menu.items)
      if (item.command == "toggle-login") item.checked = loginOn();
  platform.menus.show(baseMenu);
}

}  // namespace nurisol
