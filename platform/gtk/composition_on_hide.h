// What an input method is composing in a window's web view, when the window hides.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace nurisol::gtk {

// From now on, hiding `window` while an input method composes in its web view (whichever it
// shows then, the one with the focus) tells the input method
// that the focus left: it commits the syllable being composed, once, and the page sees the
// composition end. Showing the window gives the input method the focus back. A hidden window
// keeps its focus widget (nothing else on screen need take the keyboard), so without this the
// syllable would stay open in a window nobody sees, for the input method to drop as soon as
// another window takes the keyboard.
void endCompositionWhenHidden(GtkWindow* window);

}  // namespace nurisol::gtk
