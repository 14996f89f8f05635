// Names a widget for screen readers. GTK 4.8 calls an unnamed control by its type name
// ("GtkSearchEntry", "GtkImage" for an icon button), and a dialog button by its label twice.
// Also hides from them what is no control at all.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <string>

namespace nurisol::gtk {

void setAccessibleName(GtkWidget* widget, const std::string& name);

// WebKit keeps a text view inside each web view that no one types in or sees; GTK 4.14 and later
// show it to screen readers, as an edit field with no name. It is hidden from them. Call on a
// view just made, before it is in a window.
void hideEngineTextViews(WebKitWebView* view);

}  // namespace nurisol::gtk
