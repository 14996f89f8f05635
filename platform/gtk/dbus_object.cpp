/*
 * Puts one object on a D-Bus connection and passes its method calls and property reads to two
 * stored callbacks. The object's own address travels as GDBus user data, so it must stay put while
 * registered. A non-zero registration id marks success: with a null bus, unparsable XML, an
 * interface not found in it or a refused path it stays 0, and signals are dropped.
 */
#include "platform/gtk/dbus_object.h"

#include <utility>

namespace nurisol::gtk {

DBusObject::DBusObject(GDBusConnection* bus, std::string path, const char* introspection,
                       const char* interfaceName, MethodCall call, PropertyRead read)
    : bus(bus),
      objectPath(std::move(path)),
      interfaceName(interfaceName),
      call(std::move(call)),
      read(std::move(read)) {
  if (!bus) return;
  node = g_dbus_node_info_new_for_xml(introspection, nullptr);
  GDBusInterfaceInfo* info =
      node ? g_dbus_node_info_lookup_interface(node, interfaceName) : nullptr;
  if (!info) return;
  static const GDBusInterfaceVTable vtable = {onMethodCall, onGetProperty, nullptr, {}};
  registration = g_dbus_connection_register_object(bus, objectPath.c_str(), info, &vtable, this,
                                                   nullptr, nullptr);
}

DBusObject::~DBusObject() {
  // The connection is not referenced by this class, so it has to stay alive until this has run.
  if (registration) g_dbus_connection_unregister_object(bus, registration);
  if (node) g_dbus_node_info_unref(node);
}

void DBusObject::emit(const char* signal, GVariant* parameters) {
  if (!registration) {
    // Sinking makes a floating value ours, so the unref frees it instead of leaking it.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  g_dbus_connection_emit_signal(bus, nullptr, objectPath.c_str(), interfaceName.c_str(), signal,
                                parameters, nullptr);
}

void DBusObject::onMethodCall(GDBusConnection*, const char*, const char*, const char*,
                              const char* method, GVariant* parameters,
                              GDBusMethodInvocation* invocation, gpointer self) {
  static_cast<DBusObject*>(self)->call(method, parameters, invocation);
}

GVariant* DBusObject::onGetProperty(GDBusConnection*, const char*, const char*, const char*,
                                    const char* property, GError**, gpointer self) {
  return static_cast<DBusObject*>(self)->read(property);
}

}  // namespace nurisol::gtk
