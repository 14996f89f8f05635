// The launch sequence: runs once, on the main thread, when the application has started.
#include <cmath>
#include <stdexcept>

#include "app/app_del.h"
#include "app/scripts.h"
#include "app/window_frame.h"

namespace nurisol {

double zoomFromStored(const std::optional<std::string>& stored) {
  if (!stored) return 1.0;
  try {
    size_t used = 0;
    double zoom = std::stod(*stored, &used);
    // A zero, negative or non-finite factor would leave the page unusable.
    if (used == stored->size() && std::isfinite(zoom) && zoom > 0) return zoom;
  } catch (const std::exception&) {
  }
  return 1.0;
}

void AppDel::applicationDidFinishLaunching() {
  platform.shell.setActivationHandler([this] { applicationDidBecomeActive(); });
  platform.shell.setWebViewEvents(*this);
  platform.shell.setDownloadEvents(*this);
  buildMenuBar();
  createMainWebView();
  createMainWindow();
  web->load(config.HOME, delays.pageLoadLimit);
  platform.notifications.setResponseHandler(
      [this](const UserInfo& info) { didReceiveResponse(info); });
  platform.notifications.requestAuthorization();
  startPollThread();
  scheduleDeferredJob();
}

void AppDel::startPollThread() {
  platform.threads.startDetached([this] { loop(); });
}

void AppDel::createMainWebView() {
  WebViewSetup setup;
  setup.bootstrapScript = bootstrapScript(config.VER, config.BUILD);
  setup.zoom = zoomFromStored(ud.get("zoom"));
  web = platform.shell.createWebView(setup);
}

void AppDel::createMainWindow() {
  WindowSetup setup;
  setup.title = config.NAME;
  setup.frameName = kFrameKey;
  win = platform.shell.createWindow(setup, *web, *this);
  win->present();
}

void AppDel::scheduleDeferredJob() {
  if (test)
    platform.queue.after(delays.deferredJob, [this] { runSelftestReport(); });
  else
    platform.queue.after(delays.deferredJob, [this] { checkUpdate(true); });
}

}  // namespace nurisol
