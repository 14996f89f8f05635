// The tray item over the StatusNotifierItem protocol (KDE, GNOME with the AppIndicator
// extension, waybar, xfce, lxqt...), with its menu over com.canonical.dbusmenu.
#pragma once

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/dbus_menu.h"
#include "platform/gtk/dbus_object.h"
#include "platform/main_queue.h"
#include "platform/tray.h"
#include "platform/tray_menu.h"

namespace nurisol::gtk {

class StatusNotifierItem : public Tray {
 public:
  // `bus` may be null: then there is no item. `name` is the application's shown name;
  // `iconFile` its icon (SVG), drawn into pixmaps for hosts that cannot read the theme.
  StatusNotifierItem(GDBusConnection* bus, MainQueue& queue, std::string name,
                     const std::filesystem::path& iconFile);
  ~StatusNotifierItem() override;
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  void setUnread(int64_t count) override;
  void setAttention(bool on) override;
  void setHandlers(std::function<void()> activate, std::function<void()> quit) override;
  void setMenuEntries(std::vector<MenuItem> entries) override;
  void setMuted(std::optional<std::string> text) override;
  // Called with the XDG activation token some hosts hand over just before Activate.
  void setActivationTokenHandler(std::function<void(const std::string&)> handler);
  // Runs a given entry the user chose, as choosing it in the menu bar does.
  void setEntryRunner(std::function<void(const MenuItem&)> runner);

 private:
  void methodCall(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  static void onWatcherAppeared(GDBusConnection*, const char* name, const char* owner,
                                gpointer self);
  GVariant* property(const char* name) const;
  GVariant* toolTip() const;
  const char* status() const;
  const char* overlayIconName() const;
  void update(int64_t count, bool attention);
  void showMenu();
  void menuClicked(int32_t id);

  MainQueue& queue;
  std::string name;
  std::filesystem::path iconFile;
  mutable GVariant* pixmaps = nullptr;  // a(iiay), owned; drawn when first asked for
  std::unique_ptr<DBusMenu> menu;
  std::function<void()> activateHandler;
  std::function<void()> quitHandler;
  std::function<void(const std::string&)> tokenHandler;
  std::function<void(const MenuItem&)> entryRunner;
  std::vector<MenuItem> given;                // the application's entries
  int32_t givenFirstId = kTrayFirstGivenId;   // where their ids start
  int32_t givenNextId = kTrayFirstGivenId;    // one past their last id
  std::map<int32_t, MenuItem> givenCommands;  // what each of them runs, by id
  int64_t unread = 0;
  bool attention = false;
  std::optional<std::string> muted;
  guint watcherWatch = 0;
  DBusObject object;  // last: it calls into the members above
};

}  // namespace nurisol::gtk
