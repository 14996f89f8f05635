#include "platform/gtk/gtk_popup_window.h"

#include "platform/gtk/accessible_name.h"
#include "platform/gtk/composition_on_hide.h"
#include "platform/window_frame.h"

namespace nurisol::gtk {

GtkPopupWindow::GtkPopupWindow(GtkApplication* app, MainQueue& queue, const std::string& title,
                               GtkWebView& content, WindowEvents& events)
    : window(GTK_WINDOW(gtk_window_new())), queue(queue), events(events) {
  g_object_ref_sink(window);
  gtk_window_set_application(window, app);
  gtk_window_set_title(window, title.c_str());
  gtk_window_set_child(window, content.widget());
  setAccessibleName(GTK_WIDGET(content.webkitView()), "팝업 화면");
  endCompositionWhenHidden(window);
  g_signal_connect(window, "close-request", G_CALLBACK(onCloseRequest), this);
  // The engine reads the window's default size for a size the page did not ask for.
  gtk_window_set_default_size(window, PopupSize{}.width, PopupSize{}.height);
  g_signal_connect(content.webkitView(), "ready-to-show", G_CALLBACK(onReadyToShow), this);
}

GtkPopupWindow::~GtkPopupWindow() {
  g_signal_handlers_disconnect_by_data(window, this);
  GtkWidget* child = gtk_window_get_child(window);
  if (child) g_signal_handlers_disconnect_by_data(child, this);
  gtk_window_destroy(window);
  g_object_unref(window);
}

// The window shows once the engine is ready to show the page, which gives it its size.
void GtkPopupWindow::present() {
  requireMainThread(queue, "present");
  presented = true;
  if (readyToShow) gtk_window_present(window);
}

void GtkPopupWindow::hide() {
  requireMainThread(queue, "hide");
  gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
}

bool GtkPopupWindow::isVisible() const {
  requireMainThread(queue, "isVisible");
  return gtk_widget_get_visible(GTK_WIDGET(window));
}

bool GtkPopupWindow::isMinimized() const {
  requireMainThread(queue, "isMinimized");
  return false;
}

void GtkPopupWindow::setTitle(const std::string& title) {
  requireMainThread(queue, "setTitle");
  gtk_window_set_title(window, title.c_str());
}

// A popup keeps the page it opened for; another one takes its place all the same, the old view
// leaving alive (its GtkWebView holds it), the new one already shown by its engine.
void GtkPopupWindow::setContent(WebView& content) {
  requireMainThread(queue, "setContent");
  GtkWidget* view = GTK_WIDGET(dynamic_cast<GtkWebView&>(content).webkitView());
  if (GtkWidget* old = gtk_window_get_child(window))
    g_signal_handlers_disconnect_by_data(old, this);
  gtk_window_set_child(window, view);
  setAccessibleName(view, "팝업 화면");
  gtk_widget_grab_focus(view);
}

// The page lays out before the window shows (it shows once a page of the service committed),
// and an unmapped window lays out nothing: the view is given its size by hand, which the
// engine passes on to the page before its first layout.
void GtkPopupWindow::resize(PopupSize size) {
  gtk_window_set_default_size(window, size.width, size.height);
  GtkWidget* view = gtk_window_get_child(window);
  int minimum = 0;
  gtk_widget_measure(view, GTK_ORIENTATION_HORIZONTAL, -1, &minimum, nullptr, nullptr, nullptr);
  gtk_widget_measure(view, GTK_ORIENTATION_VERTICAL, size.width, &minimum, nullptr, nullptr,
                     nullptr);
  GtkAllocation allocation{0, 0, size.width, size.height};
  gtk_widget_size_allocate(view, &allocation, -1);
}

// The size the page asked for is known once the engine placed the window, just before it is
// ready to show it; giving the view a size any sooner would skew the engine's reckoning of it.
void GtkPopupWindow::onReadyToShow(WebKitWebView* view, gpointer self) {
  auto* me = static_cast<GtkPopupWindow*>(self);
  GdkRectangle geometry{0, 0, 0, 0};
  webkit_window_properties_get_geometry(webkit_web_view_get_window_properties(view), &geometry);
  auto given = [](int size) { return size > 0 ? std::optional<int>(size) : std::nullopt; };
  me->resize(popupSize(given(geometry.width), given(geometry.height)));
  me->readyToShow = true;
  if (me->presented) gtk_window_present(me->window);
}

// Closing is the application's to do: it drops the popup, which destroys this window.
gboolean GtkPopupWindow::onCloseRequest(GtkWindow*, gpointer self) {
  auto* me = static_cast<GtkPopupWindow*>(self);
  if (me->events.windowShouldClose(*me)) me->events.windowWillClose(*me);
  return TRUE;
}

}  // namespace nurisol::gtk
