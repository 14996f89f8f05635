#include "platform/gtk/desktop_do_not_disturb.h"

#include <memory>
#include <optional>
#include <utility>

#include "platform/gtk/test_hooks.h"

namespace nurisol::gtk {
namespace {

constexpr const char* kGnomeSchema = "org.gnome.desktop.notifications";
constexpr const char* kBannersKey = "show-banners";
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr const char* kProperty = "Inhibited";

struct InhibitedRead {
  DesktopDoNotDisturb* self;
  std::string owner;  // the server asked; its answer counts only while it still serves
};

// Inhibited's value in a{sv} of changed properties, if it is there and a boolean.
std::optional<bool> inhibitedIn(GVariant* changed) {
  g_autoptr(GVariant) value = g_variant_lookup_value(changed, kProperty, G_VARIANT_TYPE_BOOLEAN);
  if (!value) return std::nullopt;
  return g_variant_get_boolean(value);
}

}  // namespace

DesktopDoNotDisturb::DesktopDoNotDisturb(GDBusConnection* bus, MainQueue& queue,
                                         GSettingsSchemaSource* schemas, GSettingsBackend* backend)
    : bus(bus), queue(queue), cancellable(g_cancellable_new()) {
  requireMainThread(queue, "DesktopDoNotDisturb");
  watchGnome(schemas, backend);
  if (bus) watchServer();
  wasQuiet = quiet();
  testReport(std::string("desktop-quiet ") + (wasQuiet ? "on" : "off"));
}

DesktopDoNotDisturb::~DesktopDoNotDisturb() {
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  if (watch) g_bus_unwatch_name(watch);
  if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
  if (bus) g_object_unref(bus);
  if (gnome) {
    g_signal_handlers_disconnect_by_data(gnome, this);
    g_object_unref(gnome);
  }
}

bool DesktopDoNotDisturb::quiet() const {
  requireMainThread(queue, "quiet");
  return bannersOff || inhibited;
}

void DesktopDoNotDisturb::setChangeHandler(std::function<void(bool quiet)> handler) {
  requireMainThread(queue, "setChangeHandler");
  changeHandler = std::move(handler);
}

// Only where the schema is installed: GSettings aborts on a schema it does not know.
void DesktopDoNotDisturb::watchGnome(GSettingsSchemaSource* schemas, GSettingsBackend* backend) {
  if (!schemas) return;
  g_autoptr(GSettingsSchema) schema = g_settings_schema_source_lookup(schemas, kGnomeSchema, TRUE);
  if (!schema || !g_settings_schema_has_key(schema, kBannersKey)) return;
  gnome = g_settings_new_full(schema, backend, nullptr);
  g_signal_connect(gnome, "changed::show-banners", G_CALLBACK(onBannersChanged), this);
  bannersOff = !g_settings_get_boolean(gnome, kBannersKey);
}

// Subscribed before the server is watched, so no change falls between the first read and
// the signal. Any sender may match: only the server's own signals count (onPropertiesChanged).
void DesktopDoNotDisturb::watchServer() {
  g_object_ref(bus);
  subscription = g_dbus_connection_signal_subscribe(
      bus, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged", kPath, kInterface,
      G_DBUS_SIGNAL_FLAGS_NONE, onPropertiesChanged, this, nullptr);
  // Not started for us: a server that starts later is read when it comes.
  watch = g_bus_watch_name_on_connection(bus, kService, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                         onServerAppeared, onServerVanished, this, nullptr);
}

void DesktopDoNotDisturb::onBannersChanged(GSettings* settings, const char*, gpointer self) {
  auto* me = static_cast<DesktopDoNotDisturb*>(self);
  me->bannersOff = !g_settings_get_boolean(settings, kBannersKey);
  me->update();
}

// A new server is asked; until it answers, the state before stands, so that a server taking
// over from another does not make it flicker.
void DesktopDoNotDisturb::onServerAppeared(GDBusConnection*, const char*, const char* owner,
                                           gpointer self) {
  auto* me = static_cast<DesktopDoNotDisturb*>(self);
  if (me->serverOwner == owner) return;
  me->serverOwner = owner;
  me->readInhibited();
}

// Without a server nothing is held back.

void DesktopDoNotDisturb::onServerVanished(GDBusConnection*, const char*, gpointer self) {
  auto* me = static_cast<DesktopDoNotDisturb*>(self);
  me->serverOwner.clear();
  me->setInhibited(false);
}

void DesktopDoNotDisturb::readInhibited() {
  g_dbus_connection_call(bus, serverOwner.c_str(), kPath, "org.freedesktop.DBus.Properties", "Get",
                         g_variant_new("(ss)", kInterface, kProperty), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable, onInhibitedRead,
                         new InhibitedRead{this, serverOwner});
}

// A server without the property answers with an error: it never holds anything back.
void DesktopDoNotDisturb::onInhibitedRead(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<InhibitedRead> read(static_cast<InhibitedRead*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;  // we are gone
  DesktopDoNotDisturb* me = read->self;
  if (read->owner != me->serverOwner) return;  // that server is gone already
  g_autoptr(GVariant) value = nullptr;
  if (reply) g_variant_get(reply, "(v)", &value);
  me->setInhibited(value && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN) &&
                   g_variant_get_boolean(value));
}

void DesktopDoNotDisturb::onPropertiesChanged(GDBusConnection*, const char* sender, const char*,
                                              const char*, const char*, GVariant* parameters,
                                              gpointer self) {
  auto* me = static_cast<DesktopDoNotDisturb*>(self);
  if (me->serverOwner.empty() || me->serverOwner != (sender ? sender : "")) return;
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  g_autoptr(GVariant) changed = g_variant_get_child_value(parameters, 1);
  g_autoptr(GVariant) invalidated = g_variant_get_child_value(parameters, 2);
  g_autofree const gchar** names = g_variant_get_strv(invalidated, nullptr);
  if (auto value = inhibitedIn(changed))
    me->setInhibited(*value);
  else if (g_strv_contains(names, kProperty))  // changed, value not sent: ask for it
    me->readInhibited();
}

void DesktopDoNotDisturb::setInhibited(bool value) {
  inhibited = value;
  update();
}

void DesktopDoNotDisturb::update() {
  bool now = bannersOff || inhibited;
  if (now == wasQuiet) return;
  wasQuiet = now;
  testReport(std::string("desktop-quiet ") + (now ? "on" : "off"));
  if (changeHandler) changeHandler(now);
}

}  // namespace nurisol::gtk
