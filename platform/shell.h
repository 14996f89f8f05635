#pragma once

#include <functional>
#include <memory>

#include "platform/download_events.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace nurisol {

// The application as the desktop sees it: creates its views and windows, quits.
// (Presenting a window is what brings the application forward on this desktop.)
// Contract: main thread only.
class Shell {
 public:
  virtual ~Shell() = default;
  virtual std::unique_ptr<WebView> createWebView(const WebViewSetup& setup) = 0;
  virtual std::unique_ptr<Window> createWindow(const WindowSetup& setup, WebView& content,
                                               WindowEvents& events) = 0;
  // Web view and download events of every view go here; set once, before the first view.
  virtual void setWebViewEvents(WebViewEvents& events) = 0;
  virtual void setDownloadEvents(DownloadEvents& events) = 0;
  // A popup for a page of `opener` that asked for a new window: a view sharing the opener's
  // settings and scripts, in a window sized from the page's request. The window shows once
  // presented and the engine is ready to show the page, whichever comes last.
  struct Popup {
    std::unique_ptr<Window> window;
    std::unique_ptr<WebView> view;
  };
  virtual Popup createPopup(WebView& opener, const std::string& title, WindowEvents& events) = 0;
  // True when one of the application's windows is shown and has the keyboard.
  virtual bool isActive() const = 0;
  // Called each time the application becomes active after it was not.
  virtual void setActivationHandler(std::function<void()> handler) = 0;
  // Shows again the windows that hiding the application (its "hide" command) hid; the others
  // stay as they are.
  virtual void unhide() = 0;
  // Ends the event loop; the process then exits with status 0.
  virtual void quit() = 0;
};

}  // namespace nurisol
