#include "web/navigation.h"

#include <algorithm>
#include <cctype>

#include "base/url.h"

namespace nurisol {
namespace {

bool contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool isWeb(const Url& url) { return url.scheme == "http" || url.scheme == "https"; }

Decision leave(const std::string& url) { return {Policy::Cancel, url}; }

Decision refuse() { return {Policy::Cancel, std::nullopt}; }

}  // namespace

bool isWebLink(const std::string& url) { return isWeb(parseUrl(url)); }

bool onTheService(const std::string& url, const std::string& SITE) {
  return sameOrigin(parseUrl(url), parseUrl(SITE));
}

MainViewCommit mainViewAfterCommit(const std::string& url, const std::string& SITE,
                                   bool showingOwnPage) {
  if (onTheService(url, SITE)) return MainViewCommit::Keep;
  if (showingOwnPage && url == "about:blank") return MainViewCommit::Keep;
  return MainViewCommit::GoHome;
}

bool isContactLink(const std::string& url) {
  std::string scheme = parseUrl(url).scheme;
  return scheme == "mailto" || scheme == "tel";
}

bool isLoginPath(const std::string& path) {
  return contains(path, "login") || contains(path, "site_bridge");
}

bool inB(const std::string& text, const std::string& SITE) {
  Url url = parseUrl(text);
  if (!sameOrigin(url, parseUrl(SITE))) return false;
  const std::string& path = url.path;
  if (path.starts_with("/talk")) return true;
  if (isLoginPath(path) || contains(path, "logout")) return true;
  if (path == "/") return true;
  return contains(path, "register");
}

Decision decideNavigation(const NavigationAction& action, const std::string& SITE) {
  if (action.shouldDownload) return {Policy::Download, std::nullopt};
  if (!action.url) return {};
  bool frameUnsaid = action.hasTargetFrame && !action.targetIsMainFrame.has_value();
  // An embedded frame loads whatever its host: the frame's first page, redirects, its links.
  if (action.hasTargetFrame && action.targetIsMainFrame == false) return {};
  if (isContactLink(*action.url)) return leave(*action.url);
  Url url = parseUrl(*action.url);
  Url site = parseUrl(SITE);
  if (action.hasTargetFrame && !action.linkActivated) {
    // Scripts, forms, redirects and history: where nothing names the frame, the response does,
    // and decides there (an embedded page of another site must load).
    if (frameUnsaid || !isWeb(url)) return {};
    return sameOrigin(url, site) ? Decision{} : leave(*action.url);
  }
  if (!isWeb(url)) {
    if (!action.hasTargetFrame) return {};  // a new window: the popup rules decide
    // The page's own blob: and data: links: one with a download attribute the engine turns
    // into a download; as a page, the response keeps it out of a main frame.
    bool pagesOwn = url.scheme == "blob" || url.scheme == "data";
    return frameUnsaid && pagesOwn ? Decision{} : refuse();
  }
  if (inB(*action.url, SITE)) return {};
  // A link no frame claimed is the main frame's: decided now, so the browser makes the only
  // request (a single-use link stays unspent).
  if (action.linkActivated || !sameOrigin(url, site)) return leave(*action.url);
  return {};
}

Decision decideResponse(const std::string& text, bool mainFrameMainResource,
                        const std::optional<std::string>& contentDisposition, bool canShowMimeType,
                        const std::string& SITE) {
  if (mainFrameMainResource) {
    Url url = parseUrl(text);
    // A window of the app shows the service's own pages only: another site (or the service
    // over plain http) goes to the browser, anything else (blob:, data:, file:) nowhere.
    if (!sameOrigin(url, parseUrl(SITE)) && url.scheme != "about")
      return isWeb(url) ? leave(text) : refuse();
  }
  if (!canShowMimeType) return {Policy::Download, std::nullopt};
  std::string disposition = contentDisposition.value_or("");
  std::transform(disposition.begin(), disposition.end(), disposition.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (disposition.starts_with("attachment")) return {Policy::Download, std::nullopt};
  return {};
}

std::optional<std::string> outsideAfterFailedLoad(const std::string& text,
                                                  const std::string& SITE) {
  Url url = parseUrl(text);
  if (!isWeb(url) || sameOrigin(url, parseUrl(SITE))) return std::nullopt;
  return text;
}

}  // namespace nurisol
