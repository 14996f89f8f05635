#include "web/bootstrap.h"

#include "base/url.h"
#include "web/js_string.h"

namespace nurisol {
namespace {

// The event the page's world fires and the relay listens for.
constexpr const char* kRelayEvent = "'nurisol-native'";

// The address, not the origin: an about:blank or blob: document inherits the origin of the
// page that made it.
std::string onlyServiceTop(const std::string& SITE) {
  return "if (window.top !== window || !location.href.startsWith(" + jsString(SITE + "/") +
         ")) return; ";
}

// The link a click is on, in the document or in an open shadow tree of it.
constexpr const char* kClickedLink =
    "const first = e.composedPath()[0]; "
    "const link = first instanceof Element ? first.closest('a[href], area[href]') : null; "
    "if (!link || typeof link.href !== 'string') return; ";

}  // namespace

std::string bootstrapScript(const std::string& VER, int64_t BUILD, const std::string& SITE) {
  return "(function () { " + onlyServiceTop(SITE) + "window.NURISOL_MAC = { ver: '" + VER +
         "', build: " + std::to_string(BUILD) +
         " }; window.__errs = []; addEventListener('error', e => __errs.push(String(e.message || "
         "e))); const native = { postMessage(body) { document.dispatchEvent(new CustomEvent(" +
         kRelayEvent +
         ", { detail: JSON.stringify(body) })); } }; try { Object.defineProperty(window, "
         "'webkit', { value: { messageHandlers: { native } }, configurable: true }); } catch (e) "
         "{} })();";
}

std::string relayScript(const std::string& SITE) {
  return "(function () { " + onlyServiceTop(SITE) +
         "const native = window.webkit.messageHandlers.native; document.addEventListener(" +
         kRelayEvent + ", e => { " + onlyServiceTop(SITE) +
         "if (typeof e.detail === 'string') native.postMessage(e.detail); }); })();";
}

// Only a link without a target, or aimed at the frame itself, loads in the frame; one with a
// download attribute is saved from there. A top document never reports: its links are decided
// as the main frame's. The frame's own scripts can click too, but only the user vouches.
std::string frameLinkScript(size_t longestUrl) {
  return std::string(
             "(function () { if (window.top === window) return; "
             "const handler = window.webkit.messageHandlers.frameLinks; "
             "addEventListener('click', e => { if (!e.isTrusted) return; ") +
         kClickedLink + "if (!/^https?:/i.test(link.href) || link.href.length > " +
         std::to_string(longestUrl) +
         ") return; "
         "const base = document.querySelector('base[target]'); "
         "const target = (link.getAttribute('target') || (base ? base.getAttribute('target') : '') "
         "|| '').toLowerCase(); "
         "if (link.hasAttribute('download') || target === '' || target === '_self') "
         "handler.postMessage(link.href); }, true); })();";
}

// Listening first, on the window, sees every click in the document however the page handles
// it; a link the page never put in its document is not seen.
std::string pageDownloadLinkScript(const std::string& SITE) {
  return "(function () { " + onlyServiceTop(SITE) +
         "const handler = window.webkit.messageHandlers.pageDownloads; "
         "addEventListener('click', e => { " +
         onlyServiceTop(SITE) + kClickedLink +
         "if (link.hasAttribute('download')) handler.postMessage(link.href); }, true); })();";
}

std::vector<std::string> scriptAllowList(const std::string& SITE) {
  Url site = parseUrl(SITE);
  return {site.scheme + "://" + site.host.value_or("") + "/*"};
}

}  // namespace nurisol
