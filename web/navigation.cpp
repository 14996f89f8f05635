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

}  // namespace

bool inB(const std::string& text, const std::string& HOST) {
  Url url = parseUrl(text);
  if (!url.host || *url.host != HOST) return false;
  const std::string& path = url.path;
  if (path.starts_with("/talk")) return true;
  if (contains(path, "login") || contains(path, "site_bridge") || contains(path, "logout"))
    return true;
  if (path == "/") return true;
  return contains(path, "register");
}

Decision decideNavigation(const NavigationAction& action, const std::string& HOST) {
  if (action.shouldDownload) return {Policy::Download, std::nullopt};
  if (!action.url) return {};
  if (action.hasTargetFrame && !action.targetIsMainFrame) return {};
  Url url = parseUrl(*action.url);
  if (!isWeb(url)) return {};
  if (inB(*action.url, HOST)) return {};
  if (action.linkActivated) return leave(*action.url);
  if (url.host && *url.host == HOST) return {};
  return leave(*action.url);
}

Decision decideResponse(const std::string& text, bool mainFrameMainResource,
                        const std::optional<std::string>& contentDisposition, bool canShowMimeType,
                        const std::string& HOST) {
  if (mainFrameMainResource) {
    Url url = parseUrl(text);
    if (isWeb(url) && !inB(text, HOST) && (!url.host || *url.host != HOST)) return leave(text);
  }
  if (!canShowMimeType) return {Policy::Download, std::nullopt};
  std::string disposition = contentDisposition.value_or("");
  std::transform(disposition.begin(), disposition.end(), disposition.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (disposition.starts_with("attachment")) return {Policy::Download, std::nullopt};
  return {};
}

}  // namespace nurisol
