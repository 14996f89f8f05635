// The page drives the badge, its own menus and the update check over the "native" handler.
#include "app/app_del.h"
#include "web/bridge.h"

namespace nurisol {

void AppDel::didReceiveScriptMessage(const Json& body) {
  BridgeCommand command = readBridgeMessage(body);
  if (std::holds_alternative<UpdateCheck>(command)) checkUpdate(false);
  if (auto* badge = std::get_if<SetBadge>(&command)) setUnread(badge->count);
  if (auto* menus = std::get_if<SetPageMenus>(&command)) webMenus(menus->defs);
}

void AppDel::webMenus(const std::vector<Json>& defs) {
  if (baseMenu.empty()) return;
  placePageMenus(baseMenu, parsePageMenus(defs));
  platform.menus.show(baseMenu);
}

void AppDel::webMenuRun(const std::optional<std::string>& id) {
  if (!id || !web) return;
  web->evaluate(menuRunScript(*id), nullptr);
}

}  // namespace nurisol
