// Reload, open in the browser and zoom: always the main view, whatever window is in front.
#include <cstdio>

#include "web/web_content.h"
#include "web/zoom.h"

namespace nurisol {

void WebContent::reload() {
  WebView* web = host.mainView();
  if (!web) return;
  if (!gaveUp) return web->reload();
  gaveUp = false;
  crashes.erase(web);
  web->load(config.HOME, delays.pageLoadLimit);
}

void WebContent::inBrowser() { platform.workspace.openURL(config.HOME); }

void WebContent::zoomIn() {
  if (WebView* web = host.mainView()) setZoom(web->zoom() + kZoomStep);
}

void WebContent::zoomOut() {
  if (WebView* web = host.mainView()) setZoom(web->zoom() - kZoomStep);
}

void WebContent::zoomReset() { setZoom(1.0); }

void WebContent::setZoom(double factor) {
  WebView* web = host.mainView();
  if (!web) return;
  double bounded = boundZoom(factor);
  web->setZoom(bounded);
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", bounded);  // round-trips the exact double
  platform.defaults.set("zoom", text);
}

}  // namespace nurisol
