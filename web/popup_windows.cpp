// Popup windows for pages that open windows; closing one reloads the chat page once.
#include "web/popups.h"
#include "web/web_content.h"

namespace nurisol {
namespace {

// Windows a page opened without the user that may be open at once.
constexpr size_t kOpenWithoutGesture = 2;

}  // namespace

bool WebContent::mayOpenPopup(bool userGesture) {
  if (userGesture) return true;
  return popsWithoutGesture.size() < kOpenWithoutGesture &&
         popupsWithoutGesture.allow(Clock::now());
}

WebView* WebContent::createWebView(WebView& opener, const std::optional<std::string>& url,
                                   bool userGesture) {
  requireMainThread(platform.queue, "createWebView");
  PopupDecision decision = decidePopup(url, config.SITE, config.NAME);
  if (decision.kind == PopupDecision::OpenOutside) openOutside(*url, userGesture);
  if (decision.kind != PopupDecision::Open || !mayOpenPopup(userGesture)) return nullptr;
  pops.push_back(platform.shell.createPopup(opener, decision.title, *this));
  if (!userGesture) popsWithoutGesture.insert(pops.back().view.get());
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
  const WebView* view = pops[index].view.get();
  popsWithoutGesture.erase(view);
  crashes.erase(view);
  pops.erase(pops.begin() + static_cast<std::ptrdiff_t>(index));
  if (WebView* web = host.mainView()) web->reload();
}

}  // namespace nurisol
