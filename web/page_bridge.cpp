// The page drives the badge, its own menus and the update check over the "native" handler.
#include "web/bridge.h"
#include "web/menus.h"
#include "web/web_content.h"

namespace nurisol {

void WebContent::didReceiveScriptMessage(const Json& body) {
  requireMainThread(platform.queue, "didReceiveScriptMessage");
  BridgeCommand command = readBridgeMessage(body);
  if (std::holds_alternative<UpdateCheck>(command)) host.checkForUpdate();
  if (auto* badge = std::get_if<SetBadge>(&command)) host.setUnreadFromPage(badge->count);
  if (auto* menus = std::get_if<SetPageMenus>(&command)) webMenus(menus->defs);
}

void WebContent::webMenus(const std::vector<Json>& defs) {
  host.showPageMenus(parsePageMenus(defs));
}

void WebContent::webMenuRun(const std::optional<std::string>& id) {
  WebView* web = host.mainView();
  if (!id || !web) return;
  web->evaluate(menuRunScript(*id), nullptr);
}

}  // namespace nurisol
