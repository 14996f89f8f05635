// One object exported on the session bus: the tray item and its menu both serve one.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace nurisol::gtk {

class DBusObject {
 public:
  // Answers one method call; the invocation must be answered (or handed on) before it returns.
  using MethodCall =
      std::function<void(const char* method, GVariant* parameters, GDBusMethodInvocation*)>;
  // The value of one property, floating or with a reference for the caller.
  using PropertyRead = std::function<GVariant*(const char* property)>;

  // Exports the interface `interfaceName`, described by `introspection`, at `path` on `bus`.
  // `bus` may be null: then nothing is exported and signals go nowhere.
  DBusObject(GDBusConnection* bus, std::string path, const char* introspection,
             const char* interfaceName, MethodCall call, PropertyRead read);
  ~DBusObject();
  DBusObject(const DBusObject&) = delete;
  DBusObject& operator=(const DBusObject&) = delete;

  bool exported() const { return registration != 0; }
  const std::string& path() const { return objectPath; }
  // Emits a signal of the interface; takes floating `parameters` (may be null) even when
  // nothing is exported.
  void emit(const char* signal, GVariant* parameters);

 private:
  static void onMethodCall(GDBusConnection*, const char* sender, const char* path,
                           const char* interface, const char* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* onGetProperty(GDBusConnection*, const char* sender, const char* path,
                                 const char* interface, const char* property, GError** error,
                                 gpointer self);

  GDBusConnection* bus;
  std::string objectPath;
  std::string interfaceName;
  MethodCall call;
  PropertyRead read;
  GDBusNodeInfo* node = nullptr;
  guint registration = 0;
};

}  // namespace nurisol::gtk
