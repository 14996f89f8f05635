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
  if (action.hasTargetFrame && !action.targetIsMainFrame) return {};
  if (isContactLink(*action.url)) return leave(*action.url);
  Url url = parseUrl(*action.url);
  Url site = parseUrl(SITE);
  bool serviceHost = isWeb(url) && url.host == site.host;
  if (action.hasTargetFrame && !action.linkActivated) {
    // The frame is unknown here: an embedded page of another site must still load, so this
    // waits for the response. Only the service's host on another scheme or port, which no
    // frame of the service loads, goes to the browser at once.
    if (serviceHost && !sameOrigin(url, site)) return leave(*action.url);
    return {};
  }
  if (!isWeb(url)) {
    // A new window is the popup rules' to decide; a clicked link to blob:, data:, file: and
    // the like never replaces a page of the service.
    return action.hasTargetFrame ? refuse() : Decision{};
  }
  if (inB(*action.url, SITE)) return {};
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

}  // namespace nurisol
