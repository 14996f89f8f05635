// Popup windows for pages that open windows; closing one reloads the chat page once.
#include "app/app_del.h"
#include "web/popups.h"

namespace nurisol {

WebView* AppDel::createWebView(WebView& opener, const std::optional<std::string>& url) {
  PopupDecision decision = decidePopup(url, config.HOST, config.NAME);
  if (decision.kind == PopupDecision::OpenOutside) platform.workspace.openURL(*url);
  if (decision.kind != PopupDecision::Open) return nullptr;
  pops.push_back(platform.shell.createPopup(opener, decision.title, *this));
  return pops.back().view.get();
}

void AppDel::webViewDidClose(WebView& view) {
  for (size_t i = 0; i < pops.size(); ++i)
    if (pops[i].view.get() == &view) return removePopup(i);
}

void AppDel::windowWillClose(Window& window) {
  if (&window == win.get()) return;
  for (size_t i = 0; i < pops.size(); ++i)
    if (pops[i].window.get() == &window) return removePopup(i);
}

// Releasing the entry closes its window; either way of closing reloads the chat page once.
void AppDel::removePopup(size_t index) {
  pops.erase(pops.begin() + static_cast<std::ptrdiff_t>(index));
  if (web) web->reload();
}

}  // namespace nurisol
