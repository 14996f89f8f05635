// A click on a notification opens its room or call in the main window.
#include "app/app_del.h"
#include "delivery/notify.h"

namespace nurisol {

void AppDel::didReceiveResponse(const UserInfo& info) {
  platform.queue.post([this, info] {
    if (auto address = clickAddress(config.HOME, info); address && web)
      web->load(*address, delays.pageLoadLimit);
    showMain();
  });
}

}  // namespace nurisol
