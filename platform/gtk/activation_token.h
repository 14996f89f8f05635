// Raising the main window on behalf of another process.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace nurisol::gtk {

// Hands the application's main window a token another process (the notification server, the
// tray host) gave us to raise it with: a startup id on X11, an XDG activation token on
// Wayland. It is used when the window is next presented.
void useActivationToken(GtkApplication* app, const std::string& token);

}  // namespace nurisol::gtk
