/*
 * Builds fake views and windows on request and keeps a raw pointer to each, so a test can inspect
 * objects that the code under test owns. Every override first checks the calling thread, then
 * stores its arguments, bumps a count or answers from a field. Nothing is displayed and no event
 * fires from here: a test plays the platform by calling the stored handler or event pointers.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_web_view.h"
#include "fakes/fake_window.h"
#include "fakes/main_thread_only.h"
#include "platform/shell.h"

namespace nurisol::fakes {

class FakeShell : public Shell, MainThreadOnly {
 public:
  using MainThreadOnly::MainThreadOnly;
  std::unique_ptr<WebView> createWebView(const WebViewSetup& setup) override {
    check("createWebView");
    auto view = std::make_unique<FakeWebView>(queue);
    view->setup = setup;
    view->zoomFactor = setup.zoom;
    // The caller owns the view and this list only borrows it, so an entry may be used only while
    // that owner keeps the view alive.
    views.push_back(view.get());
    return view;
  }
  std::unique_ptr<Window> createWindow(const WindowSetup& setup, WebView& content,
                                       WindowEvents& events) override {
    check("createWindow");
    auto window = std::make_unique<FakeWindow>(queue);
    window->setup = setup;
    // The window holds addresses, not copies: the content view and the events object must last as
    // long as the window uses them.
    window->content = &content;
    window->events = &events;
    windows.push_back(window.get());
    return window;
  }
  bool isActive() const override {
    check("isActive");
    return active;
  }
  void setActivationHandler(std::function<void()> handler) override {
    check("setActivationHandler");
    activationHandler = std::move(handler);
  }
  void unhide() override {
    check("unhide");
    ++unhides;
  }
  void setWebViewEvents(WebViewEvents& events) override {
    check("setWebViewEvents");
    webViewEvents = &events;
  }
  void setDownloadEvents(DownloadEvents& events) override {
    check("setDownloadEvents");
    downloadEvents = &events;
  }
  Popup createPopup(WebView&, const std::string& title, WindowEvents&) override {
    check("createPopup");
    auto window = std::make_unique<FakeWindow>(queue);
    window->setup.title = title;
    // Popups join the same lists as other windows and views, in creation order.
    windows.push_back(window.get());
    auto view = std::make_unique<FakeWebView>(queue);
    views.push_back(view.get());
    return {std::move(window), std::move(view)};
  }
  void quit() override {
    check("quit");
    ++quits;
  }
  WebViewEvents* webViewEvents = nullptr;
  DownloadEvents* downloadEvents = nullptr;
  bool active = false;
  std::function<void()> activationHandler;
  std::vector<FakeWebView*> views;
  std::vector<FakeWindow*> windows;
  int quits = 0;
  int unhides = 0;
};

}  // namespace nurisol::fakes
