// The main queue on GLib's default main context.
#pragma once

#include <thread>

#include "platform/main_queue.h"

namespace nurisol::gtk {

// The default main context. Created on the main thread, which it then recognises.
class GlibMainQueue : public MainQueue {
 public:
  void post(std::function<void()> work) override;
  void after(std::chrono::milliseconds delay, std::function<void()> work) override;
  bool isMainThread() const override { return std::this_thread::get_id() == mainThread; }

 private:
  std::thread::id mainThread = std::this_thread::get_id();
};

}  // namespace nurisol::gtk
