#include "app/attention_request.h"

namespace nurisol {

AttentionRequest::AttentionRequest(MainQueue& queue, Dock& dock, Tray& tray)
    : queue(queue), dock(dock), tray(tray) {}

void AttentionRequest::follow(AttentionEvent event) {
  requireMainThread(queue, "attention");
  auto shown = attentionAfter(asking, event);
  // Tests for a missing answer, not for false: a contained false must still reach the dock and the
  // tray to end the request.
  if (!shown) return;
  asking = *shown;
  dock.setAttention(asking);
  tray.setAttention(asking);
}

}  // namespace nurisol
