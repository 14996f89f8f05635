// The application object the app runs as.
#pragma once

#include <gtk/gtk.h>

namespace nurisol::gtk {

// A GtkApplication that, where GTK does not itself, raises its window with the Wayland
// activation token a launch or an action brings in its platform data ("activation-token").
GtkApplication* newNurisolApplication(const char* id, GApplicationFlags flags);

}  // namespace nurisol::gtk
