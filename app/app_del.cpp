#include "app/app_del.h"

#include "app/badge.h"

namespace nurisol {

AppDel::AppDel(const Config& config, const Delays& delays, Platform& platform, bool test,
               std::ostream& report)
    : config(config),
      delays(delays),
      platform(platform),
      report(report),
      test(test),
      ud(platform.defaults) {}

void AppDel::setUnread(int64_t value) {
  unread = value;
  platform.dock.setBadgeLabel(badgeLabel(unread));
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
  if (win) win->present();
}

}  // namespace nurisol
