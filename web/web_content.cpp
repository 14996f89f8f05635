#include "web/web_content.h"

#include "web/bootstrap.h"
#include "web/zoom.h"

namespace nurisol {

WebContent::WebContent(const Config& config, const Delays& delays, WebFacilities facilities,
                       WebContentHost& host)
    : config(config), delays(delays), platform(facilities), host(host) {}

WebViewSetup WebContent::mainViewSetup() const {
  WebViewSetup setup;
  setup.bootstrapScript = bootstrapScript(config.VER, config.BUILD, config.SITE);
  setup.relayScript = relayScript(config.SITE);
  setup.scriptAllowList = scriptAllowList(config.SITE);
  setup.zoom = zoomFromStored(platform.defaults.get("zoom"));
  return setup;
}

}  // namespace nurisol
