#include "app/app_del.h"

#include <limits>

#include "app/badge.h"
#include "delivery/notify.h"

namespace nurisol {

AppDel::AppDel(const Config& config, const Delays& delays, Platform& platform, bool test,
               std::ostream& report)
    : config(config),
      delays(delays),
      platform(platform),
      report(report),
      test(test),
      delivery(config, delays,
               {platform.queue, platform.defaults, platform.cookies, platform.notifications,
                platform.dock, platform.http, platform.threads},
               *this),
      webContent(config, delays,
                 {platform.queue, platform.shell, platform.defaults, platform.workspace}, *this),
      downloads(platform.workspace),
      updater(config, {platform.queue, platform.http, platform.threads, platform.workspace},
              *this) {}

void AppDel::setUnread(int64_t value) {
  requireMainThread(platform.queue, "setUnread");
  unread = value;
  platform.dock.setBadgeLabel(badgeLabel(unread));
}

// Saturates rather than wrapping round to a negative count.
void AppDel::addUnread() {
  setUnread(unread < std::numeric_limits<int64_t>::max() ? unread + 1 : unread);
}

// Only ever lowers: the page may have set a smaller count of its own.
void AppDel::lowerUnreadTo(int64_t count) {
  if (count < unread) setUnread(count);
}

bool AppDel::userIsLooking() {
  requireMainThread(platform.queue, "userIsLooking");
  return platform.shell.isActive() && win && win->isVisible() && !win->isMinimized();
}

bool AppDel::windowShouldClose(Window& window) {
  if (win && &window == win.get()) {
    win->hide();
    return false;
  }
  return true;
}

void AppDel::windowDidBecomeKey(Window& window) {
  if (win && &window == win.get()) setUnread(0);
}

void AppDel::applicationDidBecomeActive() {
  if (win && win->isVisible()) setUnread(0);
}

void AppDel::showMain() {
  requireMainThread(platform.queue, "showMain");
  if (win) win->present();
}

void AppDel::didReceiveResponse(const UserInfo& info) {
  platform.queue.post([this, info] {
    if (auto address = clickAddress(config.HOME, info); address && web)
      web->load(*address, delays.pageLoadLimit);
    showMain();
  });
}

void AppDel::setMainTitle(const std::string& title) {
  if (win) win->setTitle(title);
}

void AppDel::quitForHandover() { platform.shell.quit(); }

}  // namespace nurisol
