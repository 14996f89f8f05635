// Names a widget for screen readers. GTK 4.8 calls an unnamed control by its type name
// ("GtkSearchEntry", "GtkImage" for an icon button), and a dialog button by its label twice.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace nurisol::gtk {

void setAccessibleName(GtkWidget* widget, const std::string& name);

}  // namespace nurisol::gtk
