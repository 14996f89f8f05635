/*
 * Builds each injected script by filling placeholders in an embedded source with run-time values.
 * The site prefix goes in as a quoted literal, while the version and the numbers go in as bare
 * text.
 */
#include "web/bootstrap.h"

#include "base/url.h"
#include "web/js_string.h"
#include "web/script_template.h"
#include "web/scripts/bootstrap.js.h"
#include "web/scripts/frame_links.js.h"
#include "web/scripts/page_download_links.js.h"
#include "web/scripts/relay.js.h"

namespace nurisol {
namespace {

// What every address of the service's pages starts with, as a string literal.
ScriptValue sitePrefix(const std::string& SITE) {
  // The closing slash ends the host: a prefix ending in `chat/` does not match an address whose
  // host is `chat.other`.
  return {"__SITE_PREFIX__", jsString(SITE + "/")};
}

}  // namespace

std::string bootstrapScript(const std::string& VER, int64_t BUILD, const std::string& SITE) {
  return fillScript(
      embedded::kBootstrapJs,
      {sitePrefix(SITE), {"__APP_VERSION__", VER}, {"__BUILD_NUMBER__", std::to_string(BUILD)}});
}

std::string relayScript(const std::string& SITE) {
  return fillScript(embedded::kRelayJs, {sitePrefix(SITE)});
}

std::string frameLinkScript(size_t longestUrl) {
  return fillScript(embedded::kFrameLinksJs, {{"__LONGEST_URL__", std::to_string(longestUrl)}});
}

std::string pageDownloadLinkScript(const std::string& SITE) {
  return fillScript(embedded::kPageDownloadLinksJs, {sitePrefix(SITE)});
}

std::vector<std::string> scriptAllowList(const std::string& SITE) {
  Url site = parseUrl(SITE);
  // The port is left out, so a SITE on port 8443 gives the same pattern as one without a port.
  return {site.scheme + "://" + site.host.value_or("") + "/*"};
}

}  // namespace nurisol
