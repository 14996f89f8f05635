#include "platform/gtk/activation_token.h"

namespace nurisol::gtk {

void useActivationToken(GtkApplication* app, const std::string& token) {
  for (GList* w = gtk_application_get_windows(app); w; w = w->next)
    if (GTK_IS_APPLICATION_WINDOW(w->data))
      gtk_window_set_startup_id(GTK_WINDOW(w->data), token.c_str());
}

}  // namespace nurisol::gtk
