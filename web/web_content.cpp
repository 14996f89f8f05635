#include "web/web_content.h"

#include <cstdio>
#include <iostream>

#include "base/account_folders.h"
#include "web/bootstrap.h"
#include "web/bridge.h"
#include "web/crash_page.h"
#include "web/download_budget.h"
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
                       WebContentHost& host, ClockReader clock)
    : config(config), delays(delays), platform(facilities), host(host), now(std::move(clock)) {}

WebViewSetup WebContent::mainViewSetup(const std::string& account) const {
  WebViewSetup setup;
  setup.bootstrapScript = bootstrapScript(config.VER, config.BUILD, config.SITE);
  setup.relayScript = relayScript(config.SITE);
  setup.pageDownloadScript = pageDownloadLinkScript(config.SITE);
  setup.scriptAllowList = scriptAllowList(config.SITE);
  setup.frameLinkScript = frameLinkScript(RecentLinks::kLongestUrl);
  setup.zoom = zoomFromStored(platform.defaults.get(accountKey(account, kZoomKey)));
  setup.account = account;
  return setup;
}

// The page drives the badge, its own menus and the update check over the "native" handler.
void WebContent::didReceiveScriptMessage(const std::string& account, const std::string& message) {
  requireMainThread(platform.queue, "didReceiveScriptMessage");
  BridgeCommand command = readBridgeMessage(message);
  if (std::holds_alternative<UpdateCheck>(command)) host.checkForUpdate();
  if (auto* badge = std::get_if<SetBadge>(&command)) host.setUnreadFromPage(account, badge->count);
  if (auto* menus = std::get_if<SetPageMenus>(&command)) webMenus(account, menus->defs);
}

void WebContent::webMenus(const std::string& account, const std::vector<Json>& defs) {
  std::vector<Menu> menus = parsePageMenus(defs);
  pageMenuIds[account] = choosableIds(menus);
  pageMenus[account] = menus;
  if (account == host.shownAccount()) host.showPageMenus(menus);
}

void WebContent::accountShown() {
  auto menus = pageMenus.find(host.shownAccount());
  host.showPageMenus(menus == pageMenus.end() ? std::vector<Menu>{} : menus->second);
}

void WebContent::accountRemoved(const std::string& account) {
  pageMenus.erase(account);
  pageMenuIds.erase(account);
}

// The menu action can be asked for by any client of the session bus, with any id: only the
// page's own entries reach the page.
void WebContent::webMenuRun(const std::optional<std::string>& id) {
  WebView* web = host.mainView();
  if (!id || !web) return;
  if (!pageMenuIds[host.shownAccount()].contains(*id)) {
    if (!toldOfForeignMenuId)
      std::cerr << "page menu: ignored an id that none of the page's menus has (told once)\n";
    toldOfForeignMenuId = true;
    return;
  }
  web->evaluate(menuRunScript(*id), nullptr);
}

// The rules decide; this opens what leaves the app, and keeps pages from doing so without the
// user more than a few times a minute, and a script a click ran from launching more than once.
void WebContent::openOutside(const std::string& url, bool userGesture) {
  bool allowed = userGesture ? launchesByGesture.allow(now()) : launchesWithoutGesture.allow(now());
  if (allowed) platform.workspace.openURL(url);
}

// A frame's script can send anything here; only the user's clicks on web links are sent by
// the app's own script, a few at a time.
void WebContent::didActivateLinkInEmbeddedFrame(const std::string& url) {
  requireMainThread(platform.queue, "didActivateLinkInEmbeddedFrame");
  if (!isWebLink(url) || !frameLinkReports.allow(now())) return;
  embeddedFrameLinks.remember(url, now());
}

void WebContent::didClickDownloadLinkInPage(const std::string& url) {
  requireMainThread(platform.queue, "didClickDownloadLinkInPage");
  pageDownloadLinks.remember(url, now());
}

// The engine does not say which frame a navigation is for, nor that a link had a download
// attribute: a link click that an embedded frame reported as its own is that frame's, and one
// to the service that the service's page reported as a download link is a download (the engine
// honours the attribute within an origin only). The page's report stays for the download's
// start.
Decision WebContent::decidePolicyForNavigationAction(WebView&, const NavigationAction& action) {
  NavigationAction facts = action;
  bool unsaid = facts.hasTargetFrame && !facts.targetIsMainFrame.has_value();
  if (unsaid && facts.linkActivated && facts.url && embeddedFrameLinks.take(*facts.url, now()))
    facts.targetIsMainFrame = false;
  if (facts.linkActivated && facts.url && onTheService(*facts.url, config.SITE) &&
      pageDownloadLinks.take(*facts.url, now())) {
    facts.shouldDownload = true;
    pageDownloadLinks.remember(*facts.url, now());
  }
  Decision decision = decideNavigation(facts, config.SITE);
  if (facts.hasTargetFrame && facts.url) navigations.remember(*facts.url, now(), facts.userGesture);
  if (decision.openOutside) openOutside(*decision.openOutside, facts.userGesture);
  return decision;
}

Decision WebContent::decidePolicyForNavigationResponse(
    WebView& view, const std::string& url, bool mainFrameMainResource,
    const std::optional<std::string>& contentDisposition, bool canShowMimeType) {
  Decision decision =
      decideResponse(url, mainFrameMainResource, contentDisposition, canShowMimeType, config.SITE);
  if (decision.openOutside) openOutside(*decision.openOutside, false);
  if (decision.policy == Policy::Download)
    responseDownloads.remember(url, now(), mainFrameMainResource && host.isAccountView(&view));
  return decision;
}

bool WebContent::downloadMayStart(const std::string& url) {
  requireMainThread(platform.queue, "downloadMayStart");
  DownloadStart start;
  if (auto mainPage = responseDownloads.take(url, now()))
    start.source = *mainPage ? DownloadStart::MainPageResponse : DownloadStart::OtherResponse;
  start.serviceAddress = ofTheService(url, config.SITE);
  start.pageReported = pageDownloadLinks.take(url, now()).has_value();
  start.userGesture = navigations.take(url, now()).value_or(false);
  switch (downloadCost(start)) {
    case DownloadCost::Free:
      return true;
    case DownloadCost::Gesture:
      if (downloadsByGesture.allow(now())) return true;
      return downloadsWithoutUser.allow(now());  // a second one of the same action
    case DownloadCost::Counted:
      return downloadsWithoutUser.allow(now());
  }
  return false;
}

// Later, since the engine is still telling about this load.
void WebContent::keepMainViewOnTheService(WebView& view, const std::string& url) {
  if (mainViewAfterCommit(url, config.SITE, gaveUp) == MainViewCommit::Keep) return;
  platform.queue.post([this, target = &view] {
    if (host.isAccountView(target)) target->load(config.HOME, delays.pageLoadLimit);
  });
}

// A popup shows once it loaded a page of the service, and closes when it leaves the service:
// later, since the engine is still telling about this view.
void WebContent::didCommitMainFrameLoad(WebView& view, const std::string& url) {
  requireMainThread(platform.queue, "didCommitMainFrameLoad");
  if (host.isAccountView(&view)) return keepMainViewOnTheService(view, url);
  for (auto& popup : pops) {
    if (popup.view.get() != &view) continue;
    switch (popupAfterCommit(popsShown.contains(&view), url, config.SITE)) {
      case PopupLoad::Show:
        popsShown.insert(&view);
        return popup.window->present();
      case PopupLoad::Close:
        return platform.queue.post([this, target = &view] { webViewDidClose(*target); });
      case PopupLoad::Stay:
        return;
    }
  }
}

// A main frame that could not reach another site: the browser may (the page stays as it was).
bool WebContent::didFailMainFrameLoad(WebView&, const std::string& url) {
  requireMainThread(platform.queue, "didFailMainFrameLoad");
  std::optional<std::string> outside = outsideAfterFailedLoad(url, config.SITE);
  if (outside) openOutside(*outside, false);
  return outside.has_value();
}

void WebContent::webContentProcessDidTerminate(WebView& view) {
  CrashAnswer answer = crashes[&view].crashed(now());
  if (answer.kind == CrashAnswer::GiveUp) {
    if (&view == host.mainView()) gaveUp = true;
    return view.showHtml(crashPage(config.HOME));
  }
  if (answer.after.count() == 0) return view.reload();
  // The view may be gone by then: reload it only if it is still ours.
  platform.queue.after(delays.pause(answer.after), [this, target = &view] {
    if (host.isAccountView(target)) return target->reload();
    for (auto& popup : pops)
      if (popup.view.get() == target) return target->reload();
  });
}

void WebContent::networkProcessDidTerminate() {
  requireMainThread(platform.queue, "networkProcessDidTerminate");
  lostNetwork = true;
  // The pages the window does not show would stay dead until shown: they start afresh at once.
  for (WebView* other : host.otherAccountViews()) other->restart(config.HOME, delays.pageLoadLimit);
  if (host.mainWindowShown()) restartPage();
}

void WebContent::mainWindowWillShow() {
  if (lostNetwork) restartPage();
}

void WebContent::restartPage() {
  WebView* web = host.mainView();
  if (!web) return;
  lostNetwork = false;
  gaveUp = false;  // the crash page, if shown, gives way to the chat page
  web->restart(config.HOME, delays.pageLoadLimit);
}

MediaDecision WebContent::decideMediaCapture(WebView& view) {
  return mediaDecision(view.uri(), config.SITE, host.isAccountView(&view));
}

bool WebContent::mayOpenPopup(bool userGesture) {
  if (userGesture) return popupsByGesture.allow(now());
  return popsWithoutGesture.size() < kOpenWithoutGesture && popupsWithoutGesture.allow(now());
}

WebView* WebContent::createWebView(WebView& opener, const std::optional<std::string>& url,
                                   bool userGesture) {
  requireMainThread(platform.queue, "createWebView");
  PopupDecision decision = decidePopup(url, config.SITE, config.NAME);
  if (decision.kind == PopupDecision::OpenOutside) openOutside(*url, userGesture);
  if (decision.kind != PopupDecision::Open || !mayOpenPopup(userGesture)) return nullptr;
  pops.push_back(platform.shell.createPopup(opener, decision.title, *this));
  popupOpeners[pops.back().view.get()] = &opener;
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

// Releasing the entry closes its window. Either way of closing reloads the chat page once when
// the user opened the popup (the login flow); a page's own popups, at most once a minute, so a
// page cannot keep reloading the chat away from what the user types.
void WebContent::removePopup(size_t index) {
  const WebView* view = pops[index].view.get();
  bool byUser = popsWithoutGesture.erase(view) == 0;
  popsShown.erase(view);
  crashes.erase(view);
  // The page that opened it reloads, if it is still an account's page: a popup's own popup
  // reloads nothing.
  auto opener = popupOpeners.find(view);
  WebView* openedBy = opener == popupOpeners.end() ? nullptr : opener->second;
  if (opener != popupOpeners.end()) popupOpeners.erase(opener);
  pops.erase(pops.begin() + static_cast<std::ptrdiff_t>(index));
  if (!byUser && !reloadsAfterPagesPopups.allow(now())) return;
  if (!openedBy || !host.isAccountView(openedBy)) openedBy = host.mainView();
  if (openedBy) openedBy->reload();
}

void WebContent::mainViewGone(const WebView& view) {
  crashes.erase(&view);
  for (size_t i = pops.size(); i-- > 0;) {
    auto opener = popupOpeners.find(pops[i].view.get());
    if (opener == popupOpeners.end() || opener->second != &view) continue;
    popsWithoutGesture.erase(pops[i].view.get());
    popsShown.erase(pops[i].view.get());
    crashes.erase(pops[i].view.get());
    popupOpeners.erase(opener);
    pops.erase(pops.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void WebContent::reload() {
  WebView* web = host.mainView();
  if (!web) return;
  if (lostNetwork) return restartPage();
  if (!gaveUp && onTheService(web->uri(), config.SITE)) return web->reload();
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
  platform.defaults.set(accountKey(host.shownAccount(), kZoomKey), text);
}

}  // namespace nurisol
