// The fakes keep the platform's thread contracts, so every test that drives a component through
// them enforces those contracts too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fakes/fake_platform.h"

namespace nurisol {
namespace {

struct NoWindowEvents : WindowEvents {
  bool windowShouldClose(Window&) override { return true; }
  void windowDidBecomeKey(Window&) override {}
  void windowDidHide(Window&) override {}
  void windowWillClose(Window&) override {}
};

// A platform with a view and a window, made on the main thread.
struct Rig : fakes::FakePlatform {
  NoWindowEvents events;
  std::unique_ptr<WebView> view = shell.createWebView(WebViewSetup{});
  std::unique_ptr<Window> window = shell.createWindow(WindowSetup{}, *view, events);
};

struct Operation {
  const char* name;
  std::function<void(Rig&)> call;
};

// One entry per operation of every facility whose header says main thread only.
std::vector<Operation> mainThreadOperations() {
  return {
      {"get", [](Rig& p) { p.http.get(HttpRequest{}, [](HttpResponse) {}); }},
      {"getAllCookies",
       [](Rig& p) { p.cookies.getAllCookies([](std::optional<std::vector<Cookie>>) {}); }},
      {"requestAuthorization", [](Rig& p) { p.notifications.requestAuthorization(); }},
      {"setResponseHandler",
       [](Rig& p) { p.notifications.setResponseHandler([](const UserInfo&) {}); }},
      {"post", [](Rig& p) { p.notifications.post(NotificationRequest{}); }},
      {"getDelivered",
       [](Rig& p) { p.notifications.getDelivered([](std::vector<DeliveredNotification>) {}); }},
      {"remove", [](Rig& p) { p.notifications.remove({"m1"}); }},
      {"setBadgeCount", [](Rig& p) { p.dock.setBadgeCount(3); }},
      {"setAttention", [](Rig& p) { p.dock.setAttention(true); }},
      {"setUnread", [](Rig& p) { p.tray.setUnread(3); }},
      {"setAttention", [](Rig& p) { p.tray.setAttention(true); }},
      {"setHandlers", [](Rig& p) { p.tray.setHandlers({}, {}); }},
      {"setMenuEntries", [](Rig& p) { p.tray.setMenuEntries({infoItem("x")}); }},
      {"setMuted", [](Rig& p) { p.tray.setMuted("알림 꺼짐"); }},
      {"show", [](Rig& p) { p.menus.show(MenuBar{}); }},
      {"setCommands", [](Rig& p) { p.menus.setCommands({}, nullptr); }},
      {"openURL", [](Rig& p) { p.workspace.openURL("https://example.com/"); }},
      {"revealFile", [](Rig& p) { p.workspace.revealFile("/tmp/x"); }},
      {"openFolder", [](Rig& p) { p.workspace.openFolder("/tmp"); }},
      {"downloadsFolder", [](Rig& p) { p.workspace.downloadsFolder(); }},
      {"alert", [](Rig& p) { p.workspace.alert("t", "m"); }},
      {"choose", [](Rig& p) { p.workspace.choose(AlertText{}, [](int) {}); }},
      {"createWebView", [](Rig& p) { p.shell.createWebView(WebViewSetup{}); }},
      {"createWindow", [](Rig& p) { p.shell.createWindow(WindowSetup{}, *p.view, p.events); }},
      {"createPopup", [](Rig& p) { p.shell.createPopup(*p.view, "t", p.events); }},
      {"isActive", [](Rig& p) { p.shell.isActive(); }},
      {"setActivationHandler", [](Rig& p) { p.shell.setActivationHandler(nullptr); }},
      {"quit", [](Rig& p) { p.shell.quit(); }},
      {"unhide", [](Rig& p) { p.shell.unhide(); }},
      {"load", [](Rig& p) { p.view->load("https://example.com/", std::chrono::seconds(1)); }},
      {"reload", [](Rig& p) { p.view->reload(); }},
      {"restart", [](Rig& p) { p.view->restart("https://example.com/", std::chrono::seconds(1)); }},
      {"zoom", [](Rig& p) { p.view->zoom(); }},
      {"setZoom", [](Rig& p) { p.view->setZoom(1.1); }},
      {"evaluate", [](Rig& p) { p.view->evaluate("1", nullptr); }},
      {"uri", [](Rig& p) { p.view->uri(); }},
      {"showHtml", [](Rig& p) { p.view->showHtml("<p>"); }},
      {"present", [](Rig& p) { p.window->present(); }},
      {"hide", [](Rig& p) { p.window->hide(); }},
      {"isVisible", [](Rig& p) { p.window->isVisible(); }},
      {"isMinimized", [](Rig& p) { p.window->isMinimized(); }},
      {"setTitle", [](Rig& p) { p.window->setTitle("t"); }},
      {"quiet", [](Rig& p) { p.desktopQuiet.quiet(); }},
      {"setChangeHandler", [](Rig& p) { p.desktopQuiet.setChangeHandler(nullptr); }},
  };
}

void onAnotherThread(const std::function<void()>& body) {
  std::thread thread(body);
  thread.join();
}

TEST(FakeContractDeathTest, MainThreadFacilitiesStopACallFromAnotherThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& op : mainThreadOperations()) {
    Rig p;
    op.call(p);  // from the main thread: allowed
    EXPECT_DEATH(onAnotherThread([&] { op.call(p); }),
                 std::string(op.name) + " must run on the main thread")
        << op.name;
  }
}

// Threads' pauses block the thread they run on: the main thread must never pause.
TEST(FakeContractDeathTest, APauseStopsOnTheMainThreadAndRunsOffIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fakes::FakePlatform p;
  onAnotherThread([&] { p.threads.sleepFor(std::chrono::milliseconds(5)); });
  EXPECT_EQ(p.threads.sleeps, std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(5)});
  EXPECT_DEATH(p.threads.sleepFor(std::chrono::milliseconds(5)),
               "sleepFor must not run on the main thread");
}

// Threads that each set and read back keys of their own in one defaults store; the keys that
// did not read back, during or after.
int keysLostByThreadsAtOnce(Defaults& defaults, int threads, int keysEach) {
  std::vector<std::vector<std::string>> keys(threads);
  for (int t = 0; t < threads; ++t)
    for (int k = 0; k < keysEach; ++k)
      keys[t].push_back(std::to_string(t) + "-" + std::to_string(k));
  std::atomic<int> lost{0};
  std::latch start(threads);  // all at once, so that their calls overlap
  std::vector<std::thread> callers;
  for (const auto& own : keys)
    callers.emplace_back([&] {
      start.arrive_and_wait();
      for (const auto& key : own) {
        defaults.set(key, key);
        if (defaults.get(key) != key) ++lost;
      }
    });
  for (auto& caller : callers) caller.join();
  for (const auto& own : keys)
    for (const auto& key : own) lost += defaults.get(key) != key;
  return lost;
}

// The defaults store takes calls from any thread at once, as the poll thread and the main
// thread make them. Without its lock, overlapping calls lose keys or break the store: in most
// attempts, not every one (the threads' calls must overlap), so the test makes several.
TEST(FakeContractTest, TheDefaultsTakeCallsFromManyThreadsAtOnce) {
  constexpr int kThreads = 4, kKeysEach = 8000;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fakes::FakeDefaults defaults;
    ASSERT_EQ(keysLostByThreadsAtOnce(defaults, kThreads, kKeysEach), 0) << "attempt " << attempt;
    ASSERT_EQ(defaults.values.size(), size_t{kThreads * kKeysEach});
  }
}

// The rules the fakes do not enforce: the defaults store and the queue take any thread.
TEST(FakeContractTest, AnyThreadFacilitiesTakeACallFromAnotherThread) {
  fakes::FakePlatform p;
  bool ran = false;
  onAnotherThread([&] {
    p.defaults.set("last", "5");
    p.queue.post([&] { ran = true; });
  });
  p.queue.drain();
  EXPECT_EQ(p.defaults.values["last"], "5");
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace nurisol
