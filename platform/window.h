#pragma once

#include <string>

namespace nurisol {

class WebView;

struct WindowSetup {
  std::string title;
  int width = 460;  // content size when no frame was saved
  int height = 780;
  int minWidth = 340;
  int minHeight = 420;
  std::string frameName;  // the defaults key its size is saved under and restored from
};

// A top-level window showing one web view.
// Contract: main thread only. The window is never destroyed by a close request: it asks its
// WindowEvents first and hides when told not to close.
class Window {
 public:
  virtual ~Window() = default;
  virtual void present() = 0;  // shown, raised and focused
  virtual void hide() = 0;
  virtual bool isVisible() const = 0;
  virtual bool isMinimized() const = 0;
  virtual void setTitle(const std::string& title) = 0;
  // Shows `content` in place of the view shown now, which stays as it is, out of the window
  // (another account's page). Keyboard focus goes to the new view when the window has it.
  virtual void setContent(WebView& content) = 0;
};

// Callbacks from windows to the application object, on the main thread.
class WindowEvents {
 public:
  virtual ~WindowEvents() = default;
  // Answer false to keep the window (it is then hidden by the caller).
  virtual bool windowShouldClose(Window& window) = 0;
  // The window became the one that receives the keyboard.
  virtual void windowDidBecomeKey(Window& window) = 0;
  // A window allowed to close is closing; it may be destroyed during this call.
  virtual void windowWillClose(Window& window) = 0;
  // The window went out of sight: closed to the background, or with the whole app's "hide".
  virtual void windowDidHide(Window& window) = 0;
};

}  // namespace nurisol
