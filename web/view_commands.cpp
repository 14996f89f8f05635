// Reload, open in the browser and zoom: always the main view, whatever window is in front.
#include <cstdio>

#include "app/app_del.h"
#include "web/zoom.h"

namespace nurisol {

void AppDel::reload() {
  if (web) web->reload();
}

void AppDel::inBrowser() { platform.workspace.openURL(config.HOME); }

void AppDel::zoomIn() {
  if (web) setZoom(web->zoom() + kZoomStep);
}

void AppDel::zoomOut() {
  if (web) setZoom(web->zoom() - kZoomStep);
}

void AppDel::zoomReset() { setZoom(1.0); }

void AppDel::setZoom(double factor) {
  if (!web) return;
  double bounded = boundZoom(factor);
  web->setZoom(bounded);
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", bounded);  // round-trips the exact double
  ud.set("zoom", text);
}

}  // namespace nurisol
