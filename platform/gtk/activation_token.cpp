#include "platform/gtk/activation_token.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

namespace nurisol::gtk {

void useActivationToken(GtkApplication* app, const std::string& token) {
#ifdef GDK_WINDOWING_WAYLAND
  // On Wayland the token must go with the present that follows: GTK sends the display's token
  // with the next present, and only asks the compositor for one of its own (which a desktop
  // may refuse to raise a window with) when there is none. A window's startup id does nothing
  // there on GTK 4.8 (Debian 12) and on 4.18 (Debian 13) is sent at once, while the window may
  // still be hidden. The display's token is deprecated since 4.10 in favour of the window's,
  // but is still the one a present sends.
  if (GdkDisplay* display = gdk_display_get_default(); GDK_IS_WAYLAND_DISPLAY(display)) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    return;
  }
#endif
  for (GList* w = gtk_application_get_windows(app); w; w = w->next)
    if (GTK_IS_APPLICATION_WINDOW(w->data))
      gtk_window_set_startup_id(GTK_WINDOW(w->data), token.c_str());
}

void useLaunchActivationToken([[maybe_unused]] GtkApplication* app) {
#if defined(GDK_WINDOWING_WAYLAND) && !GTK_CHECK_VERSION(4, 18, 0)
  // GTK 4.8 (Debian 12) reads only DESKTOP_STARTUP_ID, as the library loads; 4.18 (Debian 13)
  // reads XDG_ACTIVATION_TOKEN too, and prefers it, as this does.
  const char* token = g_getenv("XDG_ACTIVATION_TOKEN");
  if (token && *token && GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()))
    useActivationToken(app, token);
#endif
}

}  // namespace nurisol::gtk
