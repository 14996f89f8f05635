#include "platform/gtk/instance_handoff.h"

#include <gio/gio.h>

namespace nurisol {

bool activateRunningInstance(const char* appId, const char* objectPath,
                             const std::map<std::string, std::string>& platformData) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return false;
  GVariantBuilder data;
  g_variant_builder_init(&data, G_VARIANT_TYPE_VARDICT);
  for (const auto& [key, value] : platformData)
    g_variant_builder_add(&data, "{sv}", key.c_str(), g_variant_new_string(value.c_str()));
  // No auto-start: without a running instance the launcher starts the app itself, in this
  // process, with the arguments and environment it was given.
  GVariant* reply =
      g_dbus_connection_call_sync(bus, appId, objectPath, "org.freedesktop.Application", "Activate",
                                  g_variant_new("(a{sv})", &data), nullptr,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr);
  g_object_unref(bus);
  if (!reply) return false;
  g_variant_unref(reply);
  return true;
}

}  // namespace nurisol
