// In-memory stand-ins for the platform, for driving AppDel without a display.
#pragma once

#include <deque>
#include <map>

#include "app/app_del.h"

namespace nurisol::fakes {

class FakeQueue : public MainQueue {
 public:
  void post(std::function<void()> work) override { ready.push_back(std::move(work)); }
  void after(std::chrono::milliseconds delay, std::function<void()> work) override {
    delayed.push_back({delay, std::move(work)});
  }
  // Runs queued work, including work queued while running, until none is left.
  void drain() {
    while (!ready.empty()) {
      auto work = std::move(ready.front());
      ready.pop_front();
      work();
    }
  }
  std::deque<std::function<void()>> ready;
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> delayed;
};

class FakeDefaults : public Defaults {
 public:
  std::optional<std::string> get(const std::string& key) const override {
    auto it = values.find(key);
    return it == values.end() ? std::nullopt : std::optional(it->second);
  }
  void set(const std::string& key, const std::string& value) override { values[key] = value; }
  std::map<std::string, std::string> values;
};

class FakeCookies : public CookieStore {
 public:
  void getAllCookies(std::function<void(std::vector<Cookie>)> completion) override {
    completion(cookies);
  }
  std::vector<Cookie> cookies;
};

class FakeNotifications : public NotificationCenter {
 public:
  void requestAuthorization() override { ++authorizationRequests; }
  int authorizationRequests = 0;
};

class FakeDock : public Dock {
 public:
  void setBadgeLabel(const std::optional<std::string>& label) override { labels.push_back(label); }
  std::vector<std::optional<std::string>> labels;
};

class FakeWebView : public WebView {
 public:
  void load(const std::string& url, std::chrono::seconds limit) override {
    loads.push_back({url, limit});
  }
  void reload() override { ++reloads; }
  double zoom() const override { return zoomFactor; }
  void setZoom(double factor) override { zoomFactor = factor; }
  void evaluate(const std::string& script,
                std::function<void(const ScriptResult&)> completion) override {
    scripts.push_back(script);
    completion(nextResult);
  }
  WebViewSetup setup;
  std::vector<std::pair<std::string, std::chrono::seconds>> loads;
  int reloads = 0;
  double zoomFactor = 1.0;
  std::vector<std::string> scripts;
  ScriptResult nextResult;
};

class FakeWindow : public Window {
 public:
  void present() override {
    visible = true;
    ++presents;
  }
  void hide() override { visible = false; }
  bool isVisible() const override { return visible; }
  WindowSetup setup;
  bool visible = false;
  int presents = 0;
};

class FakeShell : public Shell {
 public:
  std::unique_ptr<WebView> createWebView(const WebViewSetup& setup) override {
    auto view = std::make_unique<FakeWebView>();
    view->setup = setup;
    view->zoomFactor = setup.zoom;
    views.push_back(view.get());
    return view;
  }
  std::unique_ptr<Window> createWindow(const WindowSetup& setup, WebView&, WindowEvents&) override {
    auto window = std::make_unique<FakeWindow>();
    window->setup = setup;
    windows.push_back(window.get());
    return window;
  }
  void quit() override { ++quits; }
  std::vector<FakeWebView*> views;
  std::vector<FakeWindow*> windows;
  int quits = 0;
};

// A complete fake platform with an AppDel on top.
struct Harness {
  explicit Harness(bool test = false,
                   Config c = makeConfig({"2.1", 57}, {"example.com", "https://example.com"}))
      : config(std::move(c)), del(config, Delays{}, platform, test, out) {}

  Config config;
  FakeShell shell;
  FakeQueue queue;
  FakeDefaults defaults;
  FakeCookies cookies;
  FakeNotifications notifications;
  FakeDock dock;
  Platform platform{shell, queue, defaults, cookies, notifications, dock};
  std::ostringstream out;
  AppDel del;
};

}  // namespace nurisol::fakes
