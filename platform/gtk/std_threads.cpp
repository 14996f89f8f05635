/*
 * Runs each body on a new thread that is never joined; sleeping is refused the main thread.
 */
#include "platform/gtk/std_threads.h"

#include <thread>

namespace nurisol::gtk {

void StdThreads::startDetached(std::function<void()> body) {
  std::thread(std::move(body)).detach();
}

void StdThreads::sleepFor(std::chrono::milliseconds pause) {
  requireOffMainThread(queue, "sleepFor");
  std::this_thread::sleep_for(pause);
}

}  // namespace nurisol::gtk
