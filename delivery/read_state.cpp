// Read marks from any device withdraw the room's notifications and lower the badge.
#include "delivery/delivery.h"
#include "delivery/notify.h"

namespace nurisol {

void Delivery::clearRoom(const std::string& room, int64_t upTo) {
  platform.notifications.getDelivered([this, room, upTo](std::vector<DeliveredNotification> all) {
    auto selected = readMarkSelection(all, room, upTo);
    if (!selected.empty()) platform.notifications.remove(selected);
    platform.notifications.getDelivered([this](std::vector<DeliveredNotification> left) {
      int64_t count = messageNotificationsLeft(left);
      platform.queue.post([this, count] { host.lowerUnreadTo(count); });
    });
  });
}

}  // namespace nurisol
