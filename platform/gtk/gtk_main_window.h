// The main window: menu bar, find bar, and a frame that is remembered.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "platform/defaults.h"
#include "platform/gtk/find_bar.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/main_queue.h"
#include "platform/window.h"

namespace nurisol::gtk {

class GtkMainWindow : public Window {
 public:
  GtkMainWindow(GtkApplication* app, MainQueue& queue, const WindowSetup& setup,
                GtkWebView& content, WindowEvents& events, Defaults& defaults);
  ~GtkMainWindow() override;
  GtkMainWindow(const GtkMainWindow&) = delete;
  GtkMainWindow& operator=(const GtkMainWindow&) = delete;
  void present() override;
  void hide() override;
  bool isVisible() const override;
  bool isMinimized() const override;
  void setTitle(const std::string& title) override;
  void setContent(WebView& content) override;
  GtkWindow* gtkWindow() const { return window; }

 private:
  // Saves the frame before asking windowShouldClose; a refusal returns TRUE, which stops GTK from
  // closing the window.
  static gboolean onCloseRequest(GtkWindow* window, gpointer self);
  static void onHidden(GtkWidget* window, gpointer self);
  static void onActiveChanged(GObject* window, GParamSpec* pspec, gpointer self);
  static void onSizeChanged(GObject* window, GParamSpec* pspec, gpointer self);
  // Writes nothing when a dimension is not positive or the stored text already matches.
  void saveFrame();

  GtkWindow* window;
  MainQueue& queue;
  WindowEvents& events;
  Defaults& defaults;
  std::string frameName;
  // Source id of the pending save, 0 when none. Each size change restarts its 400 ms wait; the
  // destructor removes it and saves at once, as its callback holds a raw pointer to this object.
  guint saveTimer = 0;
  // Its widget is the window's child, so setContent hands a new view to the bar, not the window.
  std::unique_ptr<FindBar> findBar;
};

}  // namespace nurisol::gtk
