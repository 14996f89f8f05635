// Which pages stay inside the app, which go to the browser, and which responses are downloads.
#pragma once

#include <optional>
#include <string>

#include "platform/web_view.h"

namespace nurisol {

// inB: whether a URL belongs inside the app, in its own windows, rather than in the browser.
// True for a page of the service that belongs inside the app: the service's origin (SITE: its
// scheme, host and port) and one of its app paths.
bool inB(const std::string& url, const std::string& SITE);

// The service's sign-in pages, by their decoded path: the login and the site bridge that
// completes it.
bool isLoginPath(const std::string& path);

// mailto: and tel: links, which go to their default handlers.
bool isContactLink(const std::string& url);

Decision decideNavigation(const NavigationAction& action, const std::string& SITE);

// At the response, where the engine knows the frame: a main-frame page that a script or form
// led to another origin leaves for the browser (or nowhere, if it is no web page); attachments
// and unshowable types download.
Decision decideResponse(const std::string& url, bool mainFrameMainResource,
                        const std::optional<std::string>& contentDisposition, bool canShowMimeType,
                        const std::string& SITE);

}  // namespace nurisol
