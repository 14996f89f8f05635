// The serial worker: one job at a time, in order, on a thread of its own; stopping waits for the
// job under way and drops the rest.
#include "platform/serial_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

namespace nurisol {
namespace {

TEST(SerialWorkerTest, RunsJobsOneAtATimeInOrderOffTheCallersThread) {
  SerialWorker worker;
  std::mutex mutex;
  std::vector<int> order;
  std::atomic<int> inside{0}, most{0};
  std::promise<void> done;
  const auto caller = std::this_thread::get_id();
  std::atomic<bool> elsewhere{true};
  for (int i = 0; i < 50; ++i)
    worker.post([&, i] {
      most = std::max(most.load(), ++inside);
      elsewhere = elsewhere && std::this_thread::get_id() != caller;
      {
        std::lock_guard lock(mutex);
        order.push_back(i);
      }
      --inside;
      if (i == 49) done.set_value();
    });
  done.get_future().wait();
  std::vector<int> expected(50);
  for (int i = 0; i < 50; ++i) expected[i] = i;
  EXPECT_EQ(order, expected);
  EXPECT_EQ(most, 1);
  EXPECT_TRUE(elsewhere);
}

TEST(SerialWorkerTest, StoppingWaitsForTheJobUnderWayAndDropsTheRest) {
  SerialWorker worker;
  std::promise<void> started;
  std::atomic<bool> firstEnded{false}, secondRan{false}, lateRan{false};
  worker.post([&] {
    started.set_value();
    // Long enough for stop() to be called meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    firstEnded = true;
  });
  worker.post([&] { secondRan = true; });
  started.get_future().wait();
  worker.stop();
  EXPECT_TRUE(firstEnded);  // stop returned only once the job under way was done
  worker.post([&] { lateRan = true; });
  worker.stop();  // nothing left to wait for; the thread is gone
  EXPECT_FALSE(secondRan);
  EXPECT_FALSE(lateRan);
}

TEST(SerialWorkerTest, AWorkerNeverUsedStartsNoThreadAndStopsAtOnce) {
  SerialWorker worker;
  worker.stop();
  std::atomic<bool> ran{false};
  worker.post([&] { ran = true; });
  worker.stop();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace nurisol
