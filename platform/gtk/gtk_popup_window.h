// The window of a popup the page opened.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "platform/gtk/gtk_web_view.h"
#include "platform/main_queue.h"
#include "platform/window.h"
#include "platform/window_frame.h"

namespace nurisol::gtk {

// A popup: a plain window (no menu bar of its own) belonging to the application, shown once
// the application presents it and the engine is ready to show its page.
class GtkPopupWindow : public Window {
 public:
  GtkPopupWindow(GtkApplication* app, MainQueue& queue, const std::string& title,
                 GtkWebView& content, WindowEvents& events);
  ~GtkPopupWindow() override;
  void present() override;
  void hide() override;
  bool isVisible() const override;
  bool isMinimized() const override;
  void setTitle(const std::string& title) override;
  void setContent(WebView& content) override;
  GtkWindow* gtkWindow() const { return window; }

 private:
  void resize(PopupSize size);
  static gboolean onCloseRequest(GtkWindow*, gpointer self);
  static void onReadyToShow(WebKitWebView* view, gpointer self);
  GtkWindow* window;
  MainQueue& queue;
  WindowEvents& events;
  bool readyToShow = false;  // the engine is ready to show the page
  bool presented = false;    // the application asked to show it
};

}  // namespace nurisol::gtk
