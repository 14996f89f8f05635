#pragma once

#include <chrono>
#include <functional>

#include "platform/main_queue.h"

namespace nurisol {

// Background threads and their pauses.
// Contract: startDetached runs `body` on a new thread that nothing joins; sleepFor blocks
// the calling thread (never call it on the main thread).
class Threads {
 public:
  virtual ~Threads() = default;
  virtual void startDetached(std::function<void()> body) = 0;
  virtual void sleepFor(std::chrono::milliseconds pause) = 0;
};

// Runs `work` on a thread of its own, then `reply` with its result on the main thread: for
// work that blocks (files, child processes) and ends in something the user sees.
template <class T>
void workThenReply(Threads& threads, MainQueue& queue, std::function<T()> work,
                   std::function<void(T)> reply) {
  threads.startDetached([&queue, work = std::move(work), reply = std::move(reply)]() mutable {
    queue.post([reply = std::move(reply), result = work()]() mutable { reply(std::move(result)); });
  });
}

}  // namespace nurisol
