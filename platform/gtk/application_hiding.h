// Hiding the whole application, as the "hide" command does, and showing it again.
#pragma once

#include <gtk/gtk.h>

namespace nurisol::gtk {

// Hides every shown window of `app` and remembers which.
void hideApplication(GtkApplication* app);
// Shows again the windows hideApplication hid that are still open; a window hidden otherwise
// (the main window closed by its button) stays hidden.
void unhideApplication(GtkApplication* app);

}  // namespace nurisol::gtk
