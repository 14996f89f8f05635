// A menu served over com.canonical.dbusmenu, the protocol tray hosts read an item's menu with:
// entries, separators, check marks and submenus. Main thread only.
#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/dbus_menu_entry.h"
#include "platform/gtk/dbus_object.h"

namespace nurisol::gtk {

class DBusMenu {
 public:
  // Exports the menu at `path` on `bus`; `clicked` gets the id of each entry the user chooses.
  DBusMenu(GDBusConnection* bus, std::string path, std::function<void(int32_t id)> clicked);
  DBusMenu(const DBusMenu&) = delete;
  DBusMenu& operator=(const DBusMenu&) = delete;

  // Replaces the entries (ids unique at every depth); hosts are told to read the layout again.
  void setEntries(std::vector<DBusMenuEntry> entries);
  const std::string& path() const { return object.path(); }

 private:
  void methodCall(const char* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  void getLayout(GVariant* parameters, GDBusMethodInvocation* invocation);
  void getGroupProperties(GVariant* parameters, GDBusMethodInvocation* invocation);
  void getProperty(GVariant* parameters, GDBusMethodInvocation* invocation);
  void onEvent(GVariant* parameters, GDBusMethodInvocation* invocation);
  void onEventGroup(GVariant* parameters, GDBusMethodInvocation* invocation);
  static void noSuchItem(GDBusMethodInvocation* invocation, int32_t id);
  static void tooLarge(GDBusMethodInvocation* invocation);
  const DBusMenuEntry* find(int32_t id) const;
  GVariant* properties(int32_t id, const char* const* names) const;
  GVariant* layout(int32_t id, const std::vector<DBusMenuEntry>& children, int32_t depth,
                   const char* const* names) const;
  bool event(int32_t id, const char* eventId);

  std::function<void(int32_t)> clicked;
  std::vector<DBusMenuEntry> entries;
  uint32_t revision = 1;
  DBusObject object;  // last: it calls into the members above
};

}  // namespace nurisol::gtk
