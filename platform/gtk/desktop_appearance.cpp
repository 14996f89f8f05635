/*
 * Decides between dark and light and writes the result to GTK's settings. Portal values arrive by
 * an asynchronous read each time the portal appears and by its change signal; both end in apply(),
 * which stores the scheme and calls update(). Portal loss and GTK theme changes also go through
 * update(), so the order of precedence is kept in one place. Callbacks carry a raw pointer to the
 * object, which is why the destructor disconnects, cancels and unsubscribes before it lets go of
 * the bus.
 */
#include "platform/gtk/desktop_appearance.h"

#include <cstring>
#include <memory>
#include <string>

#include "platform/gtk/test_hooks.h"

namespace nurisol::gtk {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";

enum ColorScheme : guint32 { NoPreference = 0, PreferDark = 1, PreferLight = 2 };

// Allocated for one call and freed by onRead, which runs even when the call was cancelled.
struct ReadCall {
  DesktopAppearance* self;
  std::string method;
};

}  // namespace

DesktopAppearance::DesktopAppearance(GDBusConnection* bus)
    : bus(bus), cancellable(g_cancellable_new()) {
  GtkSettings* settings = gtk_settings_get_default();
  // Taken before the first setDark(), which overwrites this very property; read later, it would
  // give back our own decision.
  g_object_get(settings, "gtk-application-prefer-dark-theme", &gtkOwnChoice, nullptr);
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(onThemeChanged), this);
  // With a bus, the first decision waits for the portal's answer or for onPortalVanished, which
  // also fires when the name has no owner at the start.
  if (!bus) {
    update();
    return;
  }
  g_object_ref(bus);
  // Subscribed before the first read, so no change falls between the two.
  subscription = g_dbus_connection_signal_subscribe(
      bus, kPortal, kSettings, "SettingChanged", kPortalPath, kNamespace, G_DBUS_SIGNAL_FLAGS_NONE,
      onSettingChanged, this, nullptr);
  watch = g_bus_watch_name_on_connection(bus, kPortal, G_BUS_NAME_WATCHER_FLAGS_AUTO_START,
                                         onPortalAppeared, onPortalVanished, this, nullptr);
}

DesktopAppearance::~DesktopAppearance() {
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  // A read still pending finishes later with G_IO_ERROR_CANCELLED, which tells onRead that its
  // `self` is gone.
  g_cancellable_cancel(cancellable);
  g_object_unref(cancellable);
  if (watch) g_bus_unwatch_name(watch);
  if (subscription) g_dbus_connection_signal_unsubscribe(bus, subscription);
  if (bus) g_object_unref(bus);
}

void DesktopAppearance::onPortalAppeared(GDBusConnection*, const char*, const char*,
                                         gpointer self) {
  // Starts with ReadOne at each appearance, since the portal that comes back may be another
  // version.
  static_cast<DesktopAppearance*>(self)->read("ReadOne");
}

// The desktop's word is gone with its portal: GTK's own choice again.
void DesktopAppearance::onPortalVanished(GDBusConnection*, const char*, gpointer self) {
  auto* me = static_cast<DesktopAppearance*>(self);
  me->portalScheme = -1;
  me->update();
}

// ReadOne answers (v); portals older than version 2 have only Read, which answers the
// value wrapped once more.
void DesktopAppearance::read(const char* method) {
  g_dbus_connection_call(bus, kPortal, kPortalPath, kSettings, method,
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, 5000, cancellable, onRead,
                         new ReadCall{this, method});
}

void DesktopAppearance::onRead(GObject* bus, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ReadCall> call(static_cast<ReadCall*>(data));
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (!reply) {
    bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    bool noReadOne = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    // `self` may be destroyed once the call is cancelled, so that is tested first. The method
    // check limits the fallback to one step: a failing Read is not tried again.
    if (!cancelled && noReadOne && call->method == "ReadOne") call->self->read("Read");
    return;
  }
  GVariant* value = nullptr;
  g_variant_get(reply, "(v)", &value);
  call->self->apply(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

void DesktopAppearance::onSettingChanged(GDBusConnection*, const char*, const char*, const char*,
                                         const char*, GVariant* parameters, gpointer self) {
  const char* space = nullptr;
  const char* key = nullptr;
  GVariant* value = nullptr;
  // The two strings are borrowed from `parameters`; only `value` comes with a reference to
  // release.
  g_variant_get(parameters, "(&s&sv)", &space, &key, &value);
  // The subscription matches the namespace alone, so other keys of it arrive here too.
  if (std::strcmp(space, kNamespace) == 0 && std::strcmp(key, kKey) == 0)
    static_cast<DesktopAppearance*>(self)->apply(value);
  g_variant_unref(value);
}

void DesktopAppearance::apply(GVariant* value) {
  // An own reference lets the loop release each layer the same way, while the caller keeps its
  // `value`. From ReadOne a uint32 1 arrives bare and the loop is skipped; from Read it is still
  // boxed and one pass opens it.
  GVariant* scheme = g_variant_ref(value);
  while (g_variant_is_of_type(scheme, G_VARIANT_TYPE_VARIANT)) {  // Read wraps it once more
    GVariant* inner = g_variant_get_variant(scheme);
    g_variant_unref(scheme);
    scheme = inner;
  }
  // A value of another type is ignored and the last known scheme stands.
  if (g_variant_is_of_type(scheme, G_VARIANT_TYPE_UINT32)) {
    portalScheme = static_cast<int>(g_variant_get_uint32(scheme));
    update();
  }
  g_variant_unref(scheme);
}

// The portal wins only with 1 or 2. With 0, -1 or an unknown number such as 3, GTK decides:
// "Adwaita-dark" gives dark even if gtkOwnChoice is false.
void DesktopAppearance::update() {
  if (portalScheme == PreferDark) return setDark(true);
  if (portalScheme == PreferLight) return setDark(false);
  setDark(gtkOwnChoice || themeIsDark());
}

// Without a word from the desktop: a dark GTK theme ("Adwaita-dark") asks for dark pages too.
bool DesktopAppearance::themeIsDark() {
  g_autofree gchar* theme = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
  return theme && (g_str_has_suffix(theme, "-dark") || g_str_has_suffix(theme, ":dark"));
}

void DesktopAppearance::onThemeChanged(GObject*, GParamSpec*, gpointer self) {
  static_cast<DesktopAppearance*>(self)->update();
}

void DesktopAppearance::setDark(bool dark) {
  GtkSettings* settings = gtk_settings_get_default();
  gboolean now = FALSE;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &now, nullptr);
  // Written only on a difference, so that an unchanged result does not notify the property's
  // listeners again; the test report goes out either way.
  if (static_cast<bool>(now) != dark)
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
  testReport(std::string("color-scheme ") + (dark ? "dark" : "light"));
}

}  // namespace nurisol::gtk
