#pragma once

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
  // Ends the event loop; the process then exits with status 0.
  virtual void quit() = 0;
};

}  // namespace nurisol
