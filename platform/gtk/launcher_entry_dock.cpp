/*
 * Tells docks about the badge and attention by broadcasting D-Bus signals. Each setter fills a
 * dictionary with only the properties it changes and hands it to one helper, which emits it as an
 * Update signal under the app's desktop entry. Both setters belong on the main thread.
 */
#include "platform/gtk/launcher_entry_dock.h"

#include <gdk/x11/gdkx.h>

namespace nurisol::gtk {
namespace {

constexpr const char* kLauncherPath = "/kr/nurisol/Desktop/launcher";
constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kAppUri = "application://kr.nurisol.Desktop.desktop";

void emitUpdate(GtkApplication* app, GVariantBuilder* props) {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app));
  if (!bus) return;
  // No destination is named, so the signal goes to whoever listens; building the message uses up
  // the dictionary builder.
  g_dbus_connection_emit_signal(bus, nullptr, kLauncherPath, kLauncherInterface, "Update",
                                g_variant_new("(sa{sv})", kAppUri, props), nullptr);
}

}  // namespace

void LauncherEntryDock::setBadgeCount(int64_t count) {
  requireMainThread(queue, "setBadgeCount");
  // Zero and negative counts hide the badge: -3 is sent as count 0 with count-visible false.
  bool visible = count > 0;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(visible ? count : 0));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(visible));
  emitUpdate(app, &props);
}

void LauncherEntryDock::setAttention(bool on) {
  requireMainThread(queue, "setAttention");
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "urgent", g_variant_new_boolean(on));
  emitUpdate(app, &props);
  for (GList* w = gtk_application_get_windows(app); w; w = w->next) {
    // A window that is not realized has no surface yet.
    GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(w->data));
    if (surface && GDK_IS_X11_SURFACE(surface)) gdk_x11_surface_set_urgency_hint(surface, on);
  }
}

}  // namespace nurisol::gtk
