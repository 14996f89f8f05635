// Raising the main window on behalf of another process.
#pragma once

#include <gtk/gtk.h>

#include <string>

namespace nurisol::gtk {

// Hands the application's main window a token another process (the notification server, the
// tray host, a launch) gave us to raise it with: a startup id on X11, an XDG activation token
// on Wayland. It is used when the window is next presented.
void useActivationToken(GtkApplication* app, const std::string& token);

// At startup, once the display is open: the token a Wayland desktop started the app with
// (XDG_ACTIVATION_TOKEN), for the window's first present, where GTK does not take it itself.
void useLaunchActivationToken(GtkApplication* app);

}  // namespace nurisol::gtk
