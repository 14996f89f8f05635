#include "platform/gtk/gtk_main_window.h"

#include "platform/gtk/accessible_name.h"
#include "platform/gtk/composition_on_hide.h"
#include "platform/gtk/window_fit.h"
#include "platform/window_frame.h"

#ifdef GDK_WINDOWING_X11
#include <gdk/x11/gdkx.h>
#endif

namespace nurisol::gtk {
namespace {

// The monitor a new window most likely opens on: the primary one where the system says which.
GdkMonitor* likelyMonitor(GdkDisplay* display) {
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_DISPLAY(display))
    if (GdkMonitor* primary = gdk_x11_display_get_primary_monitor(display)) return primary;
#endif
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return nullptr;
  auto* first = GDK_MONITOR(g_list_model_get_item(monitors, 0));
  g_object_unref(first);  // the display keeps it
  return first;
}

// The room a window can take on that monitor: the work area where X11 tells it (panels left
// out), else the whole monitor less room for panels. Zero when nothing is known.
GdkRectangle usableArea(GdkDisplay* display) {
  GdkRectangle area{0, 0, 0, 0};
  GdkMonitor* monitor = display ? likelyMonitor(display) : nullptr;
  if (!monitor) return area;
#ifdef GDK_WINDOWING_X11
  if (GDK_IS_X11_MONITOR(monitor)) {
    gdk_x11_monitor_get_workarea(monitor, &area);
    if (area.width > 0 && area.height > 0) return area;
  }
#endif
  gdk_monitor_get_geometry(monitor, &area);
  area.height -= kPanelHeight;
  return area;
}

bool isMenuEntry(GtkWidget* widget) {
  switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget))) {
    case GTK_ACCESSIBLE_ROLE_MENU_ITEM:
    case GTK_ACCESSIBLE_ROLE_MENU_ITEM_CHECKBOX:
    case GTK_ACCESSIBLE_ROLE_MENU_ITEM_RADIO:
      return true;
    default:
      return false;
  }
}

// The text a menu entry or a menu's title shows: its own first label, mnemonics left out.
const char* shownText(GtkWidget* widget) {
  for (GtkWidget* part = gtk_widget_get_first_child(widget); part;
       part = gtk_widget_get_next_sibling(part))
    if (GTK_IS_LABEL(part)) return gtk_label_get_text(GTK_LABEL(part));
  return nullptr;
}

void nameMenuOf(GtkWidget* item);

// An entry that opens a submenu holds that menu (a popover of its own in the bar's menus): it
// is named too, with its entries.
void nameEntry(GtkWidget* entry) {
  if (const char* text = shownText(entry); text && *text) setAccessibleName(entry, text);
  nameMenuOf(entry);
}

// GTK 4.18 gives the entries of a menu no name: it names them by a label that is presentational
// there, and does so again whenever an entry's text, key, check mark or submenu changes. Each
// entry is named by what it shows, and again after each such change.
void nameEntries(GtkWidget* widget) {
  static const char* const kChanges[] = {"notify::text", "notify::accel",     "notify::active",
                                         "notify::role", "notify::menu-name", "notify::popover"};
  for (GtkWidget* part = gtk_widget_get_first_child(widget); part;
       part = gtk_widget_get_next_sibling(part)) {
    if (!isMenuEntry(part)) {
      nameEntries(part);
      continue;
    }
    nameEntry(part);
    if (g_object_get_data(G_OBJECT(part), "nurisol-named")) continue;
    g_object_set_data(G_OBJECT(part), "nurisol-named", part);
    for (const char* change : kChanges)
      g_signal_connect(
          part, change,
          G_CALLBACK(+[](GtkWidget* entry, GParamSpec*, gpointer) { nameEntry(entry); }), nullptr);
  }
}

// Names a menu of the bar, or a submenu, after its title as its parent shows it, and the entries
// in it.
void nameMenuOf(GtkWidget* item) {
  const char* title = shownText(item);
  for (GtkWidget* part = gtk_widget_get_first_child(item); part;
       part = gtk_widget_get_next_sibling(part)) {
    if (!GTK_IS_POPOVER_MENU(part)) continue;
    if (title && *title) setAccessibleName(part, title);
    nameEntries(part);
  }
}

// GTK 4.8 calls the window's menu bar and each of its menus by their type names
// ("GtkPopoverMenuBar", "GtkPopoverMenu"). The window makes its bar when it is realized, and
// the bar makes a menu and its entries anew whenever the menus change: this runs after each.
void nameMenus(GtkWidget* window) {
  for (GtkWidget* bar = gtk_widget_get_first_child(window); bar;
       bar = gtk_widget_get_next_sibling(bar)) {
    if (!GTK_IS_POPOVER_MENU_BAR(bar)) continue;
    setAccessibleName(bar, "메뉴 모음");
    for (GtkWidget* item = gtk_widget_get_first_child(bar); item;
         item = gtk_widget_get_next_sibling(item))
      nameMenuOf(item);
  }
}

void nameContent(WebKitWebView* view) { setAccessibleName(GTK_WIDGET(view), "대화 화면"); }

}  // namespace

GtkMainWindow::GtkMainWindow(GtkApplication* app, MainQueue& queue, const WindowSetup& setup,
                             GtkWebView& content, WindowEvents& events, Defaults& defaults)
    : window(GTK_WINDOW(gtk_application_window_new(app))),
      queue(queue),
      events(events),
      defaults(defaults),
      frameName(setup.frameName) {
  gtk_window_set_title(window, setup.title.c_str());
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), TRUE);
  g_signal_connect_after(window, "realize", G_CALLBACK(nameMenus), nullptr);
  if (GMenuModel* menus = gtk_application_get_menubar(app))
    g_signal_connect_object(
        menus, "items-changed",
        G_CALLBACK(+[](GMenuModel*, int, int, int, GtkWidget* window) { nameMenus(window); }),
        window, G_CONNECT_AFTER);
  nameContent(content.webkitView());
  findBar = std::make_unique<FindBar>(content.webkitView());
  findBar->belongTo(window);
  gtk_window_set_child(window, findBar->widget());
  gtk_widget_set_size_request(GTK_WIDGET(window), setup.minWidth, setup.minHeight);
  Frame frame{setup.width, setup.height, false};
  if (auto saved = defaults.get(frameName))
    frame = parseFrame(*saved, setup.minWidth, setup.minHeight).value_or(frame);
  // A default size, or one saved on a larger screen, may not fit this one.
  GdkRectangle area = usableArea(gtk_widget_get_display(GTK_WIDGET(window)));
  frame = fitFrame(frame, area.width, area.height, setup.minWidth, setup.minHeight);
  gtk_window_set_default_size(window, frame.width, frame.height);
  if (frame.maximized) gtk_window_maximize(window);
  endCompositionWhenHidden(window);
  g_signal_connect(window, "close-request", G_CALLBACK(onCloseRequest), this);
  g_signal_connect(window, "hide", G_CALLBACK(onHidden), this);
  g_signal_connect(window, "notify::is-active", G_CALLBACK(onActiveChanged), this);
  g_signal_connect(window, "notify::default-width", G_CALLBACK(onSizeChanged), this);
  g_signal_connect(window, "notify::default-height", G_CALLBACK(onSizeChanged), this);
  g_signal_connect(window, "notify::maximized", G_CALLBACK(onSizeChanged), this);
}

// The main window goes only when its page is released in the background: its place and size
// are kept for the next one.
GtkMainWindow::~GtkMainWindow() {
  if (saveTimer) {
    g_source_remove(saveTimer);
    saveFrame();
  }
  g_signal_handlers_disconnect_by_data(window, this);
  gtk_window_destroy(window);
}

void GtkMainWindow::present() {
  requireMainThread(queue, "present");
  gtk_window_present(window);
}

void GtkMainWindow::hide() {
  requireMainThread(queue, "hide");
  gtk_widget_set_visible(GTK_WIDGET(window), FALSE);
}

bool GtkMainWindow::isVisible() const {
  requireMainThread(queue, "isVisible");
  return gtk_widget_get_visible(GTK_WIDGET(window));
}

void GtkMainWindow::setTitle(const std::string& title) {
  requireMainThread(queue, "setTitle");
  gtk_window_set_title(window, title.c_str());
}

// The old view leaves the window alive: its GtkWebView holds a reference of its own. The input
// method glue follows whichever view has the focus, and the find bar searches the new one. An
// inactive window gets the new view as its focus too, for keys once it is active again: the old
// one's went with it.
void GtkMainWindow::setContent(WebView& content) {
  requireMainThread(queue, "setContent");
  WebKitWebView* view = dynamic_cast<GtkWebView&>(content).webkitView();
  nameContent(view);
  findBar->setView(view);
  gtk_widget_grab_focus(GTK_WIDGET(view));
}

// Only X11 reports minimised windows; Wayland never does.
bool GtkMainWindow::isMinimized() const {
  requireMainThread(queue, "isMinimized");
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && GDK_IS_TOPLEVEL(surface) &&
         (gdk_toplevel_get_state(GDK_TOPLEVEL(surface)) & GDK_TOPLEVEL_STATE_MINIMIZED);
}

void GtkMainWindow::onActiveChanged(GObject*, GParamSpec*, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  if (gtk_window_is_active(me->window) && me->isVisible()) me->events.windowDidBecomeKey(*me);
}

void GtkMainWindow::onHidden(GtkWidget*, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  me->events.windowDidHide(*me);
}

gboolean GtkMainWindow::onCloseRequest(GtkWindow*, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  me->saveFrame();
  return me->events.windowShouldClose(*me) ? FALSE : TRUE;
}

// Resizing notifies many times a second: save once it settles.
void GtkMainWindow::onSizeChanged(GObject*, GParamSpec*, gpointer self) {
  auto* me = static_cast<GtkMainWindow*>(self);
  if (me->saveTimer) g_source_remove(me->saveTimer);
  me->saveTimer = g_timeout_add(
      400,
      [](gpointer self) -> gboolean {
        auto* me = static_cast<GtkMainWindow*>(self);
        me->saveTimer = 0;
        me->saveFrame();
        return G_SOURCE_REMOVE;
      },
      me);
}

void GtkMainWindow::saveFrame() {
  Frame frame;
  gtk_window_get_default_size(window, &frame.width, &frame.height);
  frame.maximized = gtk_window_is_maximized(window);
  if (frame.width <= 0 || frame.height <= 0) return;
  std::string text = formatFrame(frame);
  if (defaults.get(frameName) != text) defaults.set(frameName, text);
}

}  // namespace nurisol::gtk
