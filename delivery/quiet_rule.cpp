/*
 * Applies both quiet settings to a finished request: a muted message is dropped first, and
 * whatever remains is only softened, never made louder.
 */
#include "delivery/quiet_rule.h"

#include <utility>

namespace nurisol {

std::optional<NotificationRequest> quietened(NotificationRequest request, NotificationKind kind,
                                             QuietState quiet) {
  if (quiet.muted && kind == NotificationKind::Message) return std::nullopt;
  if (quiet.muted || quiet.desktop) request.sound = NotificationSound::Silent;
  if (quiet.desktop) request.urgent = false;
  return request;
}

}  // namespace nurisol
