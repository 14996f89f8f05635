#include "app/app_del.h"

#include "app/badge.h"
#include "delivery/cookies.h"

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

void AppDel::showMain() {
  if (win) win->present();
}

void AppDel::cookieHeader(std::function<void(std::string)> completion) {
  platform.queue.post([this, completion = std::move(completion)]() mutable {
    platform.cookies.getAllCookies(
        [host = config.HOST, completion = std::move(completion)](std::vector<Cookie> cookies) {
          completion(cookieHeaderFor(cookies, host));
        });
  });
}

}  // namespace nurisol
