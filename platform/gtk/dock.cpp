/*
 * Shows or hides a count on the application's launcher icon by emitting the LauncherEntry "Update"
 * signal over D-Bus, for whichever launcher listens.
 */
#include "platform/gtk/gtk_platform.h"

namespace nurisol::gtk {
namespace {
constexpr const char* kLauncherPath = "/kr/nurisol/Desktop/launcher";
constexpr const char* kLauncherInterface = "com.canonical.Unity.LauncherEntry";
constexpr const char* kAppUri = "application://kr.nurisol.Desktop.desktop";
}  // namespace

void LauncherEntryDock::setBadgeLabel(const std::optional<std::string>& label) {
  GDBusConnection* bus = g_application_get_dbus_connection(g_application_get_default());
  if (!bus) return;
  // The label "7" gives the count 7. No label gives 0 with "count-visible" false, which hides the
  // badge; a label of "0" stays visible.
  gint64 count = label ? g_ascii_strtoll(label->c_str(), nullptr, 10) : 0;
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&props, "{sv}", "count", g_variant_new_int64(count));
  g_variant_builder_add(&props, "{sv}", "count-visible", g_variant_new_boolean(label.has_value()));
  g_dbus_connection_emit_signal(bus, nullptr, kLauncherPath, kLauncherInterface, "Update",
                                g_variant_new("(sa{sv})", kAppUri, &props), nullptr);
}

}  // namespace nurisol::gtk
