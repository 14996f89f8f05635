// The launch sequence: runs once, on the main thread, when the application has started.
#include "app/app_del.h"
#include "platform/window_frame.h"

namespace nurisol {

void AppDel::applicationDidFinishLaunching() {
  requireMainThread(platform.queue, "applicationDidFinishLaunching");
  // The handlers are set before the view is created and loading begins, so events of the first
  // load already have a receiver.
  platform.shell.setActivationHandler([this] { applicationDidBecomeActive(); });
  platform.shell.setWebViewEvents(webContent);
  platform.shell.setDownloadEvents(downloads);
  buildMenuBar();
  web = platform.shell.createWebView(webContent.mainViewSetup());
  // Needs the view made just above, since createMainWindow dereferences web; the load comes after,
  // so the window is presented without waiting for the page.
  createMainWindow();
  web->load(config.HOME, delays.pageLoadLimit);
  platform.notifications.setResponseHandler(
      [this](const UserInfo& info) { didReceiveResponse(info); });
  platform.notifications.requestAuthorization();
  delivery.start();
  scheduleDeferredJob();
}

void AppDel::createMainWindow() {
  WindowSetup setup;
  setup.title = config.NAME;
  setup.frameName = kFrameKey;
  win = platform.shell.createWindow(setup, *web, *this);
  win->present();
}

// One delayed job per run: a self-test reports its results and does not start the update check
// from here.
void AppDel::scheduleDeferredJob() {
  if (test)
    platform.queue.after(delays.deferredJob, [this] { runSelftestReport(); });
  else
    platform.queue.after(delays.deferredJob, [this] { updater.checkUpdate(true); });
}

}  // namespace nurisol
