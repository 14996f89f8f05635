/*
 * Marks each window it hides on the window object itself and later presents just the marked ones,
 * so nothing is left to clean up when a marked window is destroyed.
 */
#include "platform/gtk/application_hiding.h"

namespace nurisol::gtk {
namespace {

// Set on a window while the application's hiding is what keeps it hidden.
constexpr const char* kHiddenWithApp = "nurisol-hidden-with-app";

}  // namespace

void hideApplication(GtkApplication* app) {
  for (GList* w = gtk_application_get_windows(app); w; w = w->next) {
    GtkWidget* window = GTK_WIDGET(w->data);
    // Skipped windows get no mark, so unhideApplication leaves them hidden.
    if (!gtk_widget_get_visible(window)) continue;
    g_object_set_data(G_OBJECT(window), kHiddenWithApp, GINT_TO_POINTER(1));
    gtk_widget_set_visible(window, FALSE);
  }
}

void unhideApplication(GtkApplication* app) {
  for (GList* w = gtk_application_get_windows(app); w; w = w->next) {
    GObject* window = G_OBJECT(w->data);
    if (!g_object_get_data(window, kHiddenWithApp)) continue;
    g_object_set_data(window, kHiddenWithApp, nullptr);
    gtk_window_present(GTK_WINDOW(window));
  }
}

}  // namespace nurisol::gtk
