// The request for the user's attention, which the dock and the tray show alike. Main thread only.
#pragma once

#include "app/attention.h"
#include "platform/dock.h"
#include "platform/main_queue.h"
#include "platform/tray.h"

namespace nurisol {

class AttentionRequest {
 public:
  AttentionRequest(MainQueue& queue, Dock& dock, Tray& tray);

  // A call rang unseen: asks until the application is next activated.
  void callRang() { follow(AttentionEvent::CallRang); }
  // The application became active after it was not: the request, if any, is answered.
  void appActivated() { follow(AttentionEvent::Activated); }

 private:
  void follow(AttentionEvent event);

  MainQueue& queue;
  Dock& dock;
  Tray& tray;
  bool asking = false;
};

}  // namespace nurisol
