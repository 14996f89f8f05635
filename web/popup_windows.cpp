// Popup windows for pages that open windows; closing one reloads the chat page once.
#include "web/popups.h"
#include "web/web_content.h"

namespace nurisol {

WebView* WebContent::createWebView(WebView& opener, const std::optional<std::string>& url) {
  requireMainThread(platform.queue, "createWebView");
  PopupDecision decision = decidePopup(url, config.HOST, config.NAME);
  if (decision.kind == PopupDecision::OpenOutside) platform.workspace.openURL(*url);
  if (decision.kind != PopupDecision::Open) return nullptr;
  pops.push_back(platform.shell.createPopup(opener, decision.title, *this));
  return pops.back().view.get();
}

void WebContent::webViewDidClose(WebView& view) {
  for (size_t i = 0; i < pops.size(); ++i)
    if (pops[i].view.get() == &view) return removePopup(i);
}

void WebContent::windowWillClose(Window& window) {
  for (size_t i = 0; i < pops.size(); ++i)
    if (pops[i].window.get() == &window) return removePopup(i);
}

// Releasing the entry closes its window; either way of closing reloads the chat page once.
void WebContent::removePopup(size_t index) {
  pops.erase(pops.begin() + static_cast<std::ptrdiff_t>(index));
  if (WebView* web = host.mainView()) web->reload();
}

}  // namespace nurisol
