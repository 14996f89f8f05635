// Messages and calls from the poll become notifications unless the user is looking.
#include <algorithm>
#include <semaphore>

#include "app/app_del.h"
#include "delivery/notify.h"

namespace nurisol {

// Runs the test on the main thread and waits for it: called from the poll thread only.
bool AppDel::appVisible() {
  struct Answer {
    std::binary_semaphore ready{0};
    bool visible = false;
  };
  auto answer = std::make_shared<Answer>();
  platform.queue.post([this, answer] {
    answer->visible = platform.shell.isActive() && win && win->isVisible() && !win->isMinimized();
    answer->ready.release();
  });
  answer->ready.acquire();
  return answer->visible;
}

void AppDel::notifyMsg(const Json& record) {
  if (appVisible()) return;
  platform.notifications.post(messageNotification(record));
  platform.queue.post([this] { setUnread(unread + 1); });
}

void AppDel::ringCall(const Json& record) {
  int64_t id = readInt(record, "id").value_or(0);
  cseen = std::max(cseen, id);
  if (id < 1) return;
  if (!rung.insert(id).second) return;
  // A call the user saw ringing stays handled, even if the window is hidden later.
  if (appVisible()) return;
  platform.notifications.post(callNotification(record, config.NAME));
  platform.queue.post([this] { platform.dock.requestCriticalAttention(); });
  platform.queue.after(delays.callWithdrawal,
                       [this, id] { platform.notifications.remove({"c" + std::to_string(id)}); });
}

}  // namespace nurisol
