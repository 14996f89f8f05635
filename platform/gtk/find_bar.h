// Find in page: a search bar above the web view, driven by WebKit's find controller. Enter
// finds the next match, Shift+Enter the previous one, Ctrl+G / Ctrl+Shift+G likewise (also
// while the page has the focus), Escape closes the bar. A label counts the matches ("3/12").
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

namespace nurisol::gtk {

class FindBar {
 public:
  explicit FindBar(WebKitWebView* view);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // The bar and the view below it: this goes into the window in place of the view.
  GtkWidget* widget() const { return box; }
  // Shows the bar with the focus in its entry, its text selected for typing over.
  void open();
  void close();
  // Selects the next match (or the previous one); false when the bar is closed.
  bool step(bool forward);
  // Searches `other` from now on, shown below the bar in place of the view there: the bar
  // closes, and the old view leaves the widget tree alive (its owner holds it).
  void setView(WebKitWebView* other);

  // The find bar of a window, if it has one.
  static FindBar* of(GtkWindow* window);
  void belongTo(GtkWindow* window);

 private:
  static void onSearchChanged(GtkSearchEntry* entry, gpointer self);
  static void onModeChanged(GObject* bar, GParamSpec*, gpointer self);
  static void onCountedMatches(WebKitFindController*, guint count, gpointer self);
  static void onFailedToFind(WebKitFindController*, gpointer self);
  static gboolean onEntryKey(GtkEventControllerKey*, guint keyval, guint, GdkModifierType state,
                             gpointer self);
  void showCount();
  void follow(WebKitWebView* shown);

  WebKitWebView* view;
  WebKitFindController* finder;
  GtkWidget* box;
  GtkWidget* bar;
  GtkWidget* entry;
  GtkWidget* count;
  unsigned total = 0;  // matches of the text searched for
  unsigned index = 0;  // the one selected, from 1; 0 when there is none
};

}  // namespace nurisol::gtk
