// The window of a popup the page opened.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

#include "platform/gtk/gtk_web_view.h"
#include "platform/window.h"

namespace nurisol::gtk {

// A popup: a plain window (no menu bar of its own) belonging to the application.
class GtkPopupWindow : public Window {
 public:
  GtkPopupWindow(GtkApplication* app, const std::string& title, GtkWebView& content,
                 WindowEvents& events);
  ~GtkPopupWindow() override;
  void present() override { gtk_window_present(window); }
  void hide() override { gtk_widget_set_visible(GTK_WIDGET(window), FALSE); }
  bool isVisible() const override { return gtk_widget_get_visible(GTK_WIDGET(window)); }
  bool isMinimized() const override { return false; }
  void setTitle(const std::string& title) override { gtk_window_set_title(window, title.c_str()); }
  GtkWindow* gtkWindow() const { return window; }

 private:
  static gboolean onCloseRequest(GtkWindow*, gpointer self);
  static void onReadyToShow(WebKitWebView* view, gpointer self);
  GtkWindow* window;
  WindowEvents& events;
};

}  // namespace nurisol::gtk
