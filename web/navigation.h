// Which pages stay inside the app, which go to the browser, and which responses are downloads.
#pragma once

#include <optional>
#include <string>

namespace nurisol {

// True when the URL is a page of the service that belongs inside the app.
bool inB(const std::string& url, const std::string& HOST);

enum class Policy { Cancel, Allow, Download };

struct NavigationAction {
  bool shouldDownload = false;
  std::optional<std::string> url;
  bool hasTargetFrame = true;  // false for a new window
  bool targetIsMainFrame = true;
  bool linkActivated = false;
};

struct Decision {
  Policy policy = Policy::Allow;
  std::optional<std::string> openOutside;  // hand this URL to the default handler
  bool operator==(const Decision&) const = default;
};

Decision decideNavigation(const NavigationAction& action, const std::string& HOST);

// At the response, where the engine knows the frame: a main-frame page that a script or form
// led to another host leaves for the browser; attachments and unshowable types download.
Decision decideResponse(const std::string& url, bool mainFrameMainResource,
                        const std::optional<std::string>& contentDisposition, bool canShowMimeType,
                        const std::string& HOST);

}  // namespace nurisol
