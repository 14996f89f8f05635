// The input method context of the app's web views: GTK's, as the web engine's own would be, with
// the input method's echo of a syllable the page already took left out (see PreeditEcho).
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace nurisol::gtk {

// Gives `view` an input method context of its own, for the input method the desktop chose.
void usePageInputMethod(WebKitWebView* view);

}  // namespace nurisol::gtk
