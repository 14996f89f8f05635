// Which pages stay inside the app, which go to the browser, and which responses are downloads.
#pragma once

#include <optional>
#include <string>

#include "platform/web_view.h"

namespace nurisol {

// True when the URL is a page of the service that belongs inside the app.
bool inB(const std::string& url, const std::string& HOST);

Decision decideNavigation(const NavigationAction& action, const std::string& HOST);

// At the response, where the engine knows the frame: a main-frame page that a script or form
// led to another host leaves for the browser; attachments and unshowable types download.
Decision decideResponse(const std::string& url, bool mainFrameMainResource,
                        const std::optional<std::string>& contentDisposition, bool canShowMimeType,
                        const std::string& HOST);

}  // namespace nurisol
