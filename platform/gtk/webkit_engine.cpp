#include "platform/gtk/webkit_engine.h"

#include <memory>
#include <utility>

#include "platform/resident_pages.h"

namespace nurisol::gtk {
namespace {

// What the engine's ends free (its views' last frames, its processes' pipes) comes back to the
// app's allocator a moment after; paging out before that would leave it resident.
constexpr std::chrono::milliseconds kSettle{2000};

// Counts the answers of `count` stores; the last one runs `done`.
struct Answers {
  size_t left;
  bool all = true;
  std::function<void(bool)> done;
  void answer(bool ok) {
    all = all && ok;
    if (--left == 0) done(all);
  }
};

}  // namespace

// One network process serves every session: all of them keep their cookies meanwhile.
void WebKitEngine::holdCookies(std::function<void(bool)> done) {
  auto stores = sessions.liveCookieStores();
  if (stores.empty()) return done(true);
  auto answers = std::make_shared<Answers>(Answers{stores.size(), true, std::move(done)});
  for (auto* store : stores) store->hold([answers](bool kept) { answers->answer(kept); });
}

// Also the stores that could not hold theirs: giving back nothing is done at once.
void WebKitEngine::giveCookiesBack(std::function<void()> done) {
  auto stores = sessions.liveCookieStores();
  if (stores.empty()) return done();
  auto answers = std::make_shared<Answers>(
      Answers{stores.size(), true, [done = std::move(done)](bool) { done(); }});
  for (auto* store : stores) store->giveBack([answers] { answers->answer(true); });
}

// Without a copy of every account's cookies the network process must stay: ending it would lose
// the sessions' cookies, which only it holds.
void WebKitEngine::release(std::function<void()> done) {
  requireMainThread(queue, "WebKitEngine::release");
  releasing = true;
  holdCookies([this, done = std::move(done)](bool kept) mutable {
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
    giveCookiesBack(std::move(done));  // a copy taken for a release that went no further
    return;
  }
  resting = false;
  watch.wake([this, done = std::move(done)]() mutable {
    tell();
    giveCookiesBack(std::move(done));
  });
}

}  // namespace nurisol::gtk
