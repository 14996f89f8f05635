// Navigation decisions for every view: the logic decides, this opens what leaves the app and
// keeps pages from acting without the user more than a few times a minute.
#include "web/crash_page.h"
#include "web/media_permission.h"
#include "web/navigation.h"
#include "web/web_content.h"

namespace nurisol {

void WebContent::openOutside(const std::string& url, bool userGesture) {
  if (userGesture || launchesWithoutGesture.allow(Clock::now())) platform.workspace.openURL(url);
}

Decision WebContent::decidePolicyForNavigationAction(WebView&, const NavigationAction& action) {
  Decision decision = decideNavigation(action, config.SITE);
  if (decision.openOutside) openOutside(*decision.openOutside, action.userGesture);
  return decision;
}

// A response is a download only in a frame the page embeds, or when the user led the main
// frame there; so frames are bounded.
Decision WebContent::decidePolicyForNavigationResponse(
    WebView&, const std::string& url, bool mainFrameMainResource,
    const std::optional<std::string>& contentDisposition, bool canShowMimeType) {
  Decision decision =
      decideResponse(url, mainFrameMainResource, contentDisposition, canShowMimeType, config.SITE);
  if (decision.openOutside) openOutside(*decision.openOutside, false);
  if (decision.policy == Policy::Download && !mainFrameMainResource &&
      !frameDownloads.allow(Clock::now()))
    return {Policy::Cancel, std::nullopt};
  return decision;
}

void WebContent::webContentProcessDidTerminate(WebView& view) {
  CrashAnswer answer = crashes[&view].crashed(Clock::now());
  if (answer.kind == CrashAnswer::GiveUp) {
    if (&view == host.mainView()) gaveUp = true;
    return view.showHtml(crashPage(config.HOME));
  }
  if (answer.after.count() == 0) return view.reload();
  // The view may be gone by then: reload it only if it is still ours.
  platform.queue.after(delays.pause(answer.after), [this, target = &view] {
    if (target == host.mainView()) return target->reload();
    for (auto& popup : pops)
      if (popup.view.get() == target) return target->reload();
  });
}

MediaDecision WebContent::decideMediaCapture(WebView& view) {
  return mediaDecision(view.uri(), config.SITE);
}

}  // namespace nurisol
