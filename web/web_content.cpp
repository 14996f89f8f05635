#include "web/web_content.h"

#include "web/bootstrap.h"
#include "web/zoom.h"

namespace nurisol {

WebContent::WebContent(const Config& config, WebFacilities facilities, WebContentHost& host)
    : config(config), platform(facilities), host(host) {}

WebViewSetup WebContent::mainViewSetup() const {
  WebViewSetup setup;
  setup.bootstrapScript = bootstrapScript(config.VER, config.BUILD);
  setup.zoom = zoomFromStored(platform.defaults.get("zoom"));
  return setup;
}

}  // namespace nurisol
