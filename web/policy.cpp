// Navigation decisions for every view: the logic decides, this opens what leaves the app.
#include "app/app_del.h"

namespace nurisol {

Decision AppDel::decidePolicyForNavigationAction(WebView&, const NavigationAction& action) {
  Decision decision = decideNavigation(action, config.HOST);
  if (decision.openOutside) platform.workspace.openURL(*decision.openOutside);
  return decision;
}

Decision AppDel::decidePolicyForNavigationResponse(
    WebView&, const std::string& url, bool mainFrameMainResource,
    const std::optional<std::string>& contentDisposition, bool canShowMimeType) {
  Decision decision =
      decideResponse(url, mainFrameMainResource, contentDisposition, canShowMimeType, config.HOST);
  if (decision.openOutside) platform.workspace.openURL(*decision.openOutside);
  return decision;
}

void AppDel::webContentProcessDidTerminate(WebView& view) { view.reload(); }

}  // namespace nurisol
