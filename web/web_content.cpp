#include "web/web_content.h"

#include <cstdio>

#include "web/bootstrap.h"
#include "web/bridge.h"
#include "web/crash_page.h"
#include "web/media_permission.h"
#include "web/menus.h"
#include "web/navigation.h"
#include "web/popups.h"
#include "web/zoom.h"

namespace nurisol {
namespace {

// Windows a page opened without the user that may be open at once.
constexpr size_t kOpenWithoutGesture = 2;

}  // namespace

WebContent::WebContent(const Config& config, const Delays& delays, WebFacilities facilities,
                       WebContentHost& host)
    : config(config), delays(delays), platform(facilities), host(host) {}

WebViewSetup WebContent::mainViewSetup() const {
  WebViewSetup setup;
  setup.bootstrapScript = bootstrapScript(config.VER, config.BUILD, config.SITE);
  setup.relayScript = relayScript(config.SITE);
  setup.scriptAllowList = scriptAllowList(config.SITE);
  setup.frameLinkScript = frameLinkScript();
  setup.zoom = zoomFromStored(platform.defaults.get("zoom"));
  return setup;
}

// The page drives the badge, its own menus and the update check over the "native" handler.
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

// The rules decide; this opens what leaves the app, and keeps pages from doing so without the
// user more than a few times a minute.
void WebContent::openOutside(const std::string& url, bool userGesture) {
  if (userGesture || launchesWithoutGesture.allow(Clock::now())) platform.workspace.openURL(url);
}

void WebContent::didActivateLinkInEmbeddedFrame(const std::string& url) {
  requireMainThread(platform.queue, "didActivateLinkInEmbeddedFrame");
  embeddedFrameLinks.remember(url, Clock::now());
}

// The engine does not say which frame a navigation is for: a link click that an embedded frame
// reported as its own is that frame's.
Decision WebContent::decidePolicyForNavigationAction(WebView&, const NavigationAction& action) {
  NavigationAction facts = action;
  bool unsaid = facts.hasTargetFrame && !facts.targetIsMainFrame.has_value();
  if (unsaid && facts.linkActivated && facts.url &&
      embeddedFrameLinks.take(*facts.url, Clock::now()))
    facts.targetIsMainFrame = false;
  Decision decision = decideNavigation(facts, config.SITE);
  if (decision.checkLinkAtResponse)
    linksAwaitingResponse.remember(*facts.url, Clock::now(), facts.userGesture);
  if (decision.openOutside) openOutside(*decision.openOutside, facts.userGesture);
  return decision;
}

// A response is a download only in a frame the page embeds, or when the user led the main
// frame there; so frames are bounded.
Decision WebContent::decidePolicyForNavigationResponse(
    WebView&, const std::string& url, bool mainFrameMainResource,
    const std::optional<std::string>& contentDisposition, bool canShowMimeType) {
  std::optional<bool> link;
  if (mainFrameMainResource) link = linksAwaitingResponse.take(url, Clock::now());
  Decision decision = decideResponse(url, mainFrameMainResource, contentDisposition,
                                     canShowMimeType, config.SITE, link.has_value());
  if (decision.openOutside) openOutside(*decision.openOutside, link.value_or(false));
  if (decision.policy == Policy::Download && !mainFrameMainResource &&
      !frameDownloads.allow(Clock::now()))
    return {Policy::Cancel, std::nullopt};
  return decision;
}

// A main frame that could not reach another site: the browser may (the page stays as it was).
bool WebContent::didFailMainFrameLoad(WebView&, const std::string& url) {
  requireMainThread(platform.queue, "didFailMainFrameLoad");
  std::optional<std::string> outside = outsideAfterFailedLoad(url, config.SITE);
  if (outside) openOutside(*outside, false);
  return outside.has_value();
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

bool WebContent::mayOpenPopup(bool userGesture) {
  if (userGesture) return true;
  return popsWithoutGesture.size() < kOpenWithoutGesture &&
         popupsWithoutGesture.allow(Clock::now());
}

WebView* WebContent::createWebView(WebView& opener, const std::optional<std::string>& url,
                                   bool userGesture) {
  requireMainThread(platform.queue, "createWebView");
  PopupDecision decision = decidePopup(url, config.SITE, config.NAME);
  if (decision.kind == PopupDecision::OpenOutside) openOutside(*url, userGesture);
  if (decision.kind != PopupDecision::Open || !mayOpenPopup(userGesture)) return nullptr;
  pops.push_back(platform.shell.createPopup(opener, decision.title, *this));
  if (!userGesture) popsWithoutGesture.insert(pops.back().view.get());
  return pops.back().view.get();
}

void WebContent::webViewDidClose(WebView& view) {
  for (size_t i = 0; i < pops.size(); ++i)
    if (pops[i].view.get() == &view) return removePopup(i);
}

void WebContent::windowWillClose(Window& window) {
  for (size_t i = 0; i < pops.size(); ++i)
    if (pops[i].window.get() == &window) return removePopup(i);
}

// Releasing the entry closes its window; either way of closing reloads the chat page once.
void WebContent::removePopup(size_t index) {
  const WebView* view = pops[index].view.get();
  popsWithoutGesture.erase(view);
  crashes.erase(view);
  pops.erase(pops.begin() + static_cast<std::ptrdiff_t>(index));
  if (WebView* web = host.mainView()) web->reload();
}

void WebContent::reload() {
  WebView* web = host.mainView();
  if (!web) return;
  if (!gaveUp) return web->reload();
  gaveUp = false;
  crashes.erase(web);
  web->load(config.HOME, delays.pageLoadLimit);
}

void WebContent::inBrowser() { platform.workspace.openURL(config.HOME); }

void WebContent::zoomIn() {
  if (WebView* web = host.mainView()) setZoom(web->zoom() + kZoomStep);
}

void WebContent::zoomOut() {
  if (WebView* web = host.mainView()) setZoom(web->zoom() - kZoomStep);
}

void WebContent::zoomReset() { setZoom(1.0); }

void WebContent::setZoom(double factor) {
  WebView* web = host.mainView();
  if (!web) return;
  double bounded = boundZoom(factor);
  web->setZoom(bounded);
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", bounded);  // round-trips the exact double
  platform.defaults.set("zoom", text);
}

}  // namespace nurisol
