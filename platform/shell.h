#pragma once

#include <functional>
#include <memory>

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
  // True when one of the application's windows is shown and has the keyboard.
  virtual bool isActive() const = 0;
  // Called each time the application becomes active after it was not.
  virtual void setActivationHandler(std::function<void()> handler) = 0;
  // Ends the event loop; the process then exits with status 0.
  virtual void quit() = 0;
};

}  // namespace nurisol
