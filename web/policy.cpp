// Navigation decisions for every view: the logic decides, this opens what leaves the app.
#include "web/dialogs.h"
#include "web/navigation.h"
#include "web/web_content.h"

namespace nurisol {

Decision WebContent::decidePolicyForNavigationAction(WebView&, const NavigationAction& action) {
  Decision decision = decideNavigation(action, config.HOST);
  if (decision.openOutside) platform.workspace.openURL(*decision.openOutside);
  return decision;
}

Decision WebContent::decidePolicyForNavigationResponse(
    WebView&, const std::string& url, bool mainFrameMainResource,
    const std::optional<std::string>& contentDisposition, bool canShowMimeType) {
  Decision decision =
      decideResponse(url, mainFrameMainResource, contentDisposition, canShowMimeType, config.HOST);
  if (decision.openOutside) platform.workspace.openURL(*decision.openOutside);
  return decision;
}

void WebContent::webContentProcessDidTerminate(WebView& view) { view.reload(); }

MediaDecision WebContent::decideMediaCapture(WebView& view) {
  return mediaDecision(view.uri(), config.HOST);
}

}  // namespace nurisol
