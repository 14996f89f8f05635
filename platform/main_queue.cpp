/*
 * Thread checks that end the process: a mismatch prints the operation and the broken rule to
 * stderr, then aborts; unlike assert, they also hold under NDEBUG.
 */
#include "platform/main_queue.h"

#include <cstdio>
#include <cstdlib>

namespace nurisol {
namespace {

[[noreturn]] void misplaced(const char* operation, const char* rule) {
  std::fprintf(stderr, "nurisol: %s %s\n", operation, rule);
  std::abort();
}

}  // namespace

void requireMainThread(const MainQueue& queue, const char* operation) {
  if (!queue.isMainThread()) misplaced(operation, "must run on the main thread");
}

void requireOffMainThread(const MainQueue& queue, const char* operation) {
  if (queue.isMainThread()) misplaced(operation, "must not run on the main thread");
}

}  // namespace nurisol
