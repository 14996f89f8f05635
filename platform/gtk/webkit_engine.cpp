#include "platform/gtk/webkit_engine.h"

#include <utility>

#include "platform/resident_pages.h"

namespace nurisol::gtk {
namespace {

// What the engine's ends free (its views' last frames, its processes' pipes) comes back to the
// app's allocator a moment after; paging out before that would leave it resident.
constexpr std::chrono::milliseconds kSettle{2000};

}  // namespace

// Without a copy of the cookies the network process must stay: ending it would lose the
// session's cookies, which only it holds.
void WebKitEngine::release(std::function<void()> done) {
  requireMainThread(queue, "WebKitEngine::release");
  releasing = true;
  cookies.hold([this, done = std::move(done)](bool kept) mutable {
    if (!kept || reviveWaiting) return finishRelease(std::move(done));
    resting = true;
    watch.rest([this, done = std::move(done)]() mutable {
      queue.after(kSettle, [this, done = std::move(done)]() mutable {
        if (!reviveWaiting) pageOutWhatOnlyThisProcessReads();
        finishRelease(std::move(done));
      });
    });
  });
}

void WebKitEngine::finishRelease(std::function<void()> done) {
  releasing = false;
  done();
  if (reviveWaiting) revive(std::exchange(reviveWaiting, nullptr));
}

// The cookies go back before any page may ask for them (see the cookie store).
void WebKitEngine::revive(std::function<void()> done) {
  requireMainThread(queue, "WebKitEngine::revive");
  if (releasing) {
    reviveWaiting = std::move(done);
    return;
  }
  if (!resting) {
    cookies.giveBack(std::move(done));  // a copy taken for a release that went no further
    return;
  }
  resting = false;
  watch.wake([this, done = std::move(done)]() mutable {
    tell();
    cookies.giveBack(std::move(done));
  });
}

}  // namespace nurisol::gtk
