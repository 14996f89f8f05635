#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>

namespace nurisol {

// The main thread's event loop.
// Contract: post and after may be made from any thread and return at once; the work later
// runs on the main thread, exactly once. Nothing is cancelled at quit: pending work just never
// runs. isMainThread answers truthfully for the calling thread.
class MainQueue {
 public:
  virtual ~MainQueue() = default;
  virtual void post(std::function<void()> work) = 0;
  virtual void after(std::chrono::milliseconds delay, std::function<void()> work) = 0;
  virtual bool isMainThread() const = 0;
};

// Stop the process when an operation runs on the wrong thread: shared state has one owning
// thread, and a call from another would race with it.
void requireMainThread(const MainQueue& queue, const char* operation);
void requireOffMainThread(const MainQueue& queue, const char* operation);

// Starts `start` on the main thread and blocks the calling thread until it calls its reply
// (once, from any thread); returns the value replied. The main thread must never call it: it
// would wait for itself.
template <class T>
T awaitMain(MainQueue& queue, const char* operation,
            std::function<void(std::function<void(T)> reply)> start) {
  requireOffMainThread(queue, operation);
  // Shared with the reply, which may still be unwinding when the waiter wakes.
  struct Wait {
    std::binary_semaphore done{0};
    std::optional<T> value;
  };
  auto wait = std::make_shared<Wait>();
  queue.post([wait, start = std::move(start)] {
    start([wait](T value) {
      wait->value = std::move(value);
      wait->done.release();
    });
  });
  wait->done.acquire();
  return std::move(*wait->value);
}

}  // namespace nurisol
