#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/main_queue.h"

namespace nurisol::fakes {

// The thread that made it is the main thread, and it says so truthfully. Work posted from the
// main thread with `runInline` runs at once; anything else waits until the main thread drains
// the queue, as the real loop would run it.
class FakeQueue : public MainQueue {
 public:
  void post(std::function<void()> work) override {
    if (runInline && isMainThread()) return work();
    std::lock_guard lock(mutex);
    ready.push_back(std::move(work));
    wake.notify_all();
  }
  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    std::lock_guard lock(mutex);
    delayed.push_back({delay, std::move(work)});
  }
  bool isMainThread() const override { return std::this_thread::get_id() == mainThread; }

  // Runs queued work, including work queued while running, until none is left.
  void drain() {
    while (auto work = next(false)) work();
  }
  // Runs `body` on a thread of its own (as the poll thread) while this thread serves the
  // queue, and returns what it returned.
  template <class F>
  auto offMain(F body) {
    std::atomic<bool> done{false};
    std::optional<decltype(body())> result;
    std::thread worker([&] {
      result.emplace(body());
      std::lock_guard lock(mutex);
      done = true;
      wake.notify_all();
    });
    while (auto work = next(true, &done)) work();
    worker.join();
    drain();
    return std::move(*result);
  }

  bool runInline = false;
  std::deque<std::function<void()>> ready;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;

 private:
  std::function<void()> next(bool wait, const std::atomic<bool>* done = nullptr) {
    std::unique_lock lock(mutex);
    if (wait) wake.wait(lock, [&] { return !ready.empty() || *done; });
    if (ready.empty()) return nullptr;
    auto work = std::move(ready.front());
    ready.pop_front();
    return work;
  }
  const std::thread::id mainThread = std::this_thread::get_id();
  std::mutex mutex;
  std::condition_variable wake;
};

}  // namespace nurisol::fakes
