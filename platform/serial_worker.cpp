/*
 * One mutex guards the queue and the stop flag; the worker releases it while a job runs, so a job
 * may itself post.
 */
#include "platform/serial_worker.h"

namespace nurisol {

void SerialWorker::post(std::function<void()> job) {
  std::lock_guard lock(mutex);
  if (stopped) return;
  jobs.push_back(std::move(job));
  if (!thread.joinable()) thread = std::thread([this] { run(); });
  wake.notify_one();
}

void SerialWorker::stop() {
  {
    std::lock_guard lock(mutex);
    stopped = true;
    jobs.clear();
    wake.notify_one();
  }
  // Joined after the lock is released: the worker needs the mutex to see `stopped` and return.
  if (thread.joinable()) thread.join();
}

void SerialWorker::run() {
  std::unique_lock lock(mutex);
  while (true) {
    wake.wait(lock, [this] { return stopped || !jobs.empty(); });
    if (stopped) return;
    auto job = std::move(jobs.front());
    jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace nurisol
