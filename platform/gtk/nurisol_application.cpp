#include "platform/gtk/nurisol_application.h"

#include "platform/gtk/activation_token.h"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/wayland/gdkwayland.h>
#endif

// GTK 4.8 (Debian 12) reads only "desktop-startup-id" from a launch's platform data, which a
// Wayland desktop leaves out; 4.18 (Debian 13) reads "activation-token" first.
#if defined(GDK_WINDOWING_WAYLAND) && !GTK_CHECK_VERSION(4, 18, 0)
#define NURISOL_TAKES_ACTIVATION_TOKEN 1
#endif

#ifdef NURISOL_TAKES_ACTIVATION_TOKEN
namespace {

struct NurisolApplication {
  GtkApplication parent;
};

struct NurisolApplicationClass {
  GtkApplicationClass parent;
};

G_DEFINE_TYPE(NurisolApplication, nurisol_application, GTK_TYPE_APPLICATION)

void nurisol_application_init(NurisolApplication*) {}

// Runs before every activation, launch or action that came with platform data.
void beforeEmit(GApplication* app, GVariant* platformData) {
  G_APPLICATION_CLASS(nurisol_application_parent_class)->before_emit(app, platformData);
  const char* token = nullptr;
  if (GDK_IS_WAYLAND_DISPLAY(gdk_display_get_default()) &&
      g_variant_lookup(platformData, "activation-token", "&s", &token) && *token)
    nurisol::gtk::useActivationToken(GTK_APPLICATION(app), token);
}

void nurisol_application_class_init(NurisolApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->before_emit = beforeEmit;
}

}  // namespace
#endif

namespace nurisol::gtk {

GtkApplication* newNurisolApplication(const char* id, GApplicationFlags flags) {
#ifdef NURISOL_TAKES_ACTIVATION_TOKEN
  return GTK_APPLICATION(g_object_new(nurisol_application_get_type(), "application-id", id,
                                      "flags", flags, nullptr));
#else
  return gtk_application_new(id, flags);
#endif
}

}  // namespace nurisol::gtk
