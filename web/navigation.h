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

// http: and https: addresses, the only ones a frame's link report may name.
bool isWebLink(const std::string& url);

// Before a navigation. An embedded frame loads anything; a main frame or a new window shows
// the service's app pages, and links elsewhere go to the browser at the click, before any
// request: a link no frame said was its own is the main frame's. Where nothing says which
// frame is meant, scripts, forms and the like wait for their response.
Decision decideNavigation(const NavigationAction& action, const std::string& SITE);

// At the response, where the engine knows the frame: a main-frame page of another origin
// leaves for the browser (or nowhere, if it is no web page); attachments and unshowable types
// download.
Decision decideResponse(const std::string& url, bool mainFrameMainResource,
                        const std::optional<std::string>& contentDisposition, bool canShowMimeType,
                        const std::string& SITE);

// Whether `url` is a page of the service: its origin (SITE's scheme, host and port).
bool onTheService(const std::string& url, const std::string& SITE);

// What the main view does once its main frame committed to `url`. It keeps the service's pages
// and the app's own page (`showingOwnPage`: shown without an address, about:blank); anything
// else (an empty page a frame sent it to, ...) gives way to HOME.
enum class MainViewCommit { Keep, GoHome };
MainViewCommit mainViewAfterCommit(const std::string& url, const std::string& SITE,
                                   bool showingOwnPage);

// Where a main frame that failed to load `url` before any response sends the user: a web page
// of another origin goes to the browser; nullopt for the service's own pages and anything else.
std::optional<std::string> outsideAfterFailedLoad(const std::string& url, const std::string& SITE);

}  // namespace nurisol
