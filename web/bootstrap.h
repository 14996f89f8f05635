// The scripts the app injects into the service's pages, made from their files in web/scripts/
// with the values known at run time. Only top documents of the service's origin get them, so
// only those can reach the page bridge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nurisol {

// bootstrap.js. Runs in the page's own world at document start: exposes the app version to the
// page, collects uncaught errors for the self-test report, and gives the page
// `window.webkit.messageHandlers.native.postMessage`, which hands the message to the relay.
// VER goes in unescaped on purpose: it comes from our own Info.json.
std::string bootstrapScript(const std::string& VER, int64_t BUILD, const std::string& SITE);

// relay.js. Runs in the app's own script world, where the "native" handler lives and the page's
// scripts cannot reach: passes on the message text the bootstrap hands over, as it is, from the
// service's top document only. The app reads the text itself.
std::string relayScript(const std::string& SITE);

// frame_links.js. Runs in every embedded frame, in a world of the app's own that the frame's
// scripts cannot reach: when the user's own click on a web link is to load it in that same frame
// (or to save it, with a download attribute), tells the "frameLinks" handler the link's address, so
// the navigation that follows is known to be the frame's. Clicks a script made, and addresses
// longer than `longestUrl`, are not told.
std::string frameLinkScript(size_t longestUrl);

// page_download_links.js. Runs in the app's own script world of the service's top documents: tells
// the "pageDownloads" handler the address of each link with a download attribute the page follows
// (by the user or by its own script), which the engine's navigation action cannot show.
std::string pageDownloadLinkScript(const std::string& SITE);

// The engine's URL patterns the scripts are limited to: the service's scheme and host (the
// scripts check the port themselves).
std::vector<std::string> scriptAllowList(const std::string& SITE);

}  // namespace nurisol
