// How a notification goes out while the desktop is set not to disturb or the user muted the
// app: quieter, or not at all.
#pragma once

#include <optional>

#include "platform/notification_center.h"

namespace nurisol {

struct QuietState {
  bool desktop = false;  // the desktop's do-not-disturb
  bool muted = false;    // the app's own "알림 끄기"
};

enum class NotificationKind { Message, Call };

// The request as it goes out, or nullopt when it is not posted at all.
// The desktop quiet: everything silent and nothing urgent, but posted (the server keeps it in
// its list). The app muted: messages not posted, calls silent but still urgent (a ringing call
// must stay on screen until answered). Both: the stronger of each.
std::optional<NotificationRequest> quietened(NotificationRequest request, NotificationKind kind,
                                             QuietState quiet);

}  // namespace nurisol
