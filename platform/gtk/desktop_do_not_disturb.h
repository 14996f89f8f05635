// The desktop's do-not-disturb, where each desktop keeps it: GNOME's
// org.gnome.desktop.notifications show-banners (false: do not disturb), and the Inhibited
// property of the notification server (Plasma's and others'). Either one makes the desktop
// quiet. Both are read at start and followed while the app runs; a desktop without the schema,
// without a server or with a server that lacks the property simply is not quiet.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "platform/desktop_quiet.h"
#include "platform/main_queue.h"

namespace nurisol::gtk {

class DesktopDoNotDisturb : public DesktopQuiet {
 public:
  // `bus` may be null: then only GNOME's setting counts. GNOME's schema is looked up in
  // `schemas` (null: none installed) and its settings kept in `backend` (null: the default).
  DesktopDoNotDisturb(GDBusConnection* bus, MainQueue& queue, GSettingsSchemaSource* schemas,
                      GSettingsBackend* backend = nullptr);
  ~DesktopDoNotDisturb() override;
  DesktopDoNotDisturb(const DesktopDoNotDisturb&) = delete;
  DesktopDoNotDisturb& operator=(const DesktopDoNotDisturb&) = delete;

  bool quiet() const override;
  void setChangeHandler(std::function<void(bool quiet)> handler) override;

 private:
  void watchGnome(GSettingsSchemaSource* schemas, GSettingsBackend* backend);
  void watchServer();
  static void onBannersChanged(GSettings*, const char* key, gpointer self);
  static void onServerAppeared(GDBusConnection*, const char*, const char* owner, gpointer self);
  static void onServerVanished(GDBusConnection*, const char*, gpointer self);
  static void onPropertiesChanged(GDBusConnection*, const char* sender, const char*, const char*,
                                  const char*, GVariant* parameters, gpointer self);
  void readInhibited();
  static void onInhibitedRead(GObject* bus, GAsyncResult* result, gpointer data);
  void setInhibited(bool value);
  void update();

  GDBusConnection* bus;
  MainQueue& queue;
  GCancellable* cancellable;
  GSettings* gnome = nullptr;  // null without GNOME's schema
  guint watch = 0;
  guint subscription = 0;
  std::string serverOwner;  // unique name of the notification server; empty without one
  bool bannersOff = false;
  bool inhibited = false;
  bool wasQuiet = false;  // what the handler was last told
  std::function<void(bool)> changeHandler;
};

}  // namespace nurisol::gtk
