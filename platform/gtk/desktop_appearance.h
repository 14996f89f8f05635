// Light or dark, as the desktop prefers: the Settings portal's org.freedesktop.appearance
// color-scheme (1 = prefer dark), read at start and followed while the app runs. It goes to
// GTK's gtk-application-prefer-dark-theme, which the windows follow and WebKit hands to the
// page as prefers-color-scheme. Without a portal, GTK's own settings stay as they are.
#pragma once

#include <gtk/gtk.h>

namespace nurisol::gtk {

class DesktopAppearance {
 public:
  explicit DesktopAppearance(GDBusConnection* bus);
  ~DesktopAppearance();
  DesktopAppearance(const DesktopAppearance&) = delete;
  DesktopAppearance& operator=(const DesktopAppearance&) = delete;

 private:
  static void onPortalAppeared(GDBusConnection*, const char*, const char*, gpointer self);
  static void onPortalVanished(GDBusConnection*, const char*, gpointer self);
  static void onSettingChanged(GDBusConnection*, const char*, const char*, const char*, const char*,
                               GVariant* parameters, gpointer self);
  void read(const char* method);
  static void onRead(GObject* bus, GAsyncResult* result, gpointer data);
  static void onThemeChanged(GObject*, GParamSpec*, gpointer self);
  void apply(GVariant* value);
  void update();
  static bool themeIsDark();
  void setDark(bool dark);

  GDBusConnection* bus;
  GCancellable* cancellable;
  guint watch = 0;
  guint subscription = 0;
  gboolean gtkOwnChoice = FALSE;  // gtk-application-prefer-dark-theme before we set it
  int portalScheme = -1;          // the portal's color-scheme; -1 without a portal
};

}  // namespace nurisol::gtk
