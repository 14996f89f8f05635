// One background thread that runs jobs one at a time, in the order they came: for a library that
// two threads must never be inside at once.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace nurisol {

class SerialWorker {
 public:
  SerialWorker() = default;
  ~SerialWorker() { stop(); }
  SerialWorker(const SerialWorker&) = delete;
  SerialWorker& operator=(const SerialWorker&) = delete;

  // Queues `job` behind the others; the thread starts with the first job. Nothing happens once
  // stopped. Any thread.
  void post(std::function<void()> job);
  // Drops the jobs not started yet, waits for the one running to end, and takes no more: after
  // it returns, no job runs, now or later. Any thread but the worker's own.
  void stop();

 private:
  void run();

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool stopped = false;
  std::thread thread;
};

}  // namespace nurisol
