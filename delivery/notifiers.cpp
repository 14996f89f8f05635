// Messages and calls from the poll become notifications unless the user is looking.
#include <algorithm>

#include "delivery/delivery.h"
#include "delivery/notify.h"

namespace nurisol {

// Asks the application on the main thread and waits for the answer.
bool Delivery::appVisible() {
  return awaitMain<bool>(platform.queue, "appVisible",
                         [this](auto reply) { reply(host.userIsLooking()); });
}

void Delivery::notifyMsg(const Json& record) {
  if (appVisible()) return;
  platform.notifications.post(messageNotification(record));
  platform.queue.post([this] { host.addUnread(); });
}

void Delivery::ringCall(const Json& record) {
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
