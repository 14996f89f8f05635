#include "app/background_release.h"

#include <utility>

namespace nurisol {

BackgroundRelease::BackgroundRelease(const Delays& delays, BackgroundReleaseFacilities facilities,
                                     BackgroundReleaseHost& host)
    : delays(delays), platform(facilities), host(host) {}

void BackgroundRelease::start() {
  platform.memory.setLowMemoryHandler([this] { tryRelease(); });
}

// The setting is read at each hiding: a change in the settings file counts from the next one.
void BackgroundRelease::windowsHidden() {
  requireMainThread(platform.queue, "windowsHidden");
  unsigned hiding = ++hidings;
  auto delay = releaseDelay(platform.defaults.get(kReleaseAfterKey), delays.scale);
  if (!delay) return;
  platform.queue.after(*delay, [this, hiding] {
    if (hiding != hidings) return;
    tryRelease();
    // A page that was held, or said no, is asked again after another delay.
    if (!page.released() && host.everyWindowHidden()) windowsHidden();
  });
}

void BackgroundRelease::windowShown() { ++hidings; }

void BackgroundRelease::tryRelease() {
  requireMainThread(platform.queue, "tryRelease");
  if (page.state() != PageRelease::State::Kept || !host.everyWindowHidden() || !host.mainView())
    return;
  PageHolds holds = host.pageHolds();
  if (holds.any()) return;
  platform.notifications.getDelivered([this, holds](std::vector<DeliveredNotification> shown) mutable {
    for (const auto& notification : shown)
      holds.callShown = holds.callShown || notification.identifier.starts_with('c');
    askPage(holds);
  });
}

// Everything is asked again when the page answers: the user may have come back meanwhile.
void BackgroundRelease::askPage(const PageHolds& holds) {
  if (!host.mainView() || !page.shouldAsk(host.everyWindowHidden(), holds)) return;
  host.mainView()->askToLeave([this](bool mayGo) {
    WebView* view = host.mainView();
    bool stillFree = view && host.everyWindowHidden() && !host.pageHolds().any();
    page.pageAnswered(mayGo && stillFree);
    if (!page.released()) return;
    saved = {view->uri(), view->history()};
    host.dropMainPage();
    platform.engine.release([] {});
  });
}

void BackgroundRelease::revive(std::function<void(const SavedPage&)> ready) {
  requireMainThread(platform.queue, "revive");
  page.revived();
  ++hidings;
  platform.engine.revive([this, ready = std::move(ready)] { ready(saved); });
}

}  // namespace nurisol
