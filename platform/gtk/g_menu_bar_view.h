// The menu bar as a GMenu model; every entry is an application action ("app.reload", ...), so
// it can also be triggered over D-Bus (org.gtk.Actions).
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <string>
#include <vector>

#include "platform/gtk/key_shortcuts.h"
#include "platform/main_queue.h"
#include "platform/menu_bar.h"

namespace nurisol::gtk {

class GMenuBarView : public MenuBarView {
 public:
  GMenuBarView(GtkApplication* app, MainQueue& queue, KeyShortcuts& keys);
  ~GMenuBarView() override;
  // One action per command: stateful when checkable, with a string or int32 parameter when it
  // takes an argument.
  void setCommands(const std::vector<CommandAction>& commands, CommandHandler handler) override;
  // Changes only what differs from the bar shown: check marks through their actions' state,
  // changed menus by replacing just those submenus, shortcuts only when they moved.
  void show(const MenuBar& bar) override;
  // Runs an entry as choosing it in the bar does (the tray's entries run this way).
  void choose(const MenuItem& item);

 private:
  void addAction(const CommandAction& command);
  void showChecks(const MenuBar& bar);
  void showMenus(const MenuBar& bar);
  void showKeys(const MenuBar& bar);
  std::string detailedAction(const MenuItem& item) const;
  GMenu* submenuFor(const std::vector<MenuItem>& items) const;
  GMenuItem* submenuEntryFor(const MenuItem& item) const;
  static void onActivate(GSimpleAction* action, GVariant* parameter, gpointer self);
  void run(const std::string& command, const std::optional<std::string>& argument);

  GtkApplication* app;
  MainQueue& queue;
  KeyShortcuts& keys;
  GMenu* menubar;  // set on the application once; its submenus change in place
  MenuBar shown;
  std::map<std::string, CommandAction> commands;  // by id
  CommandHandler handler;
  // Detailed action -> its application accelerators, as set now.
  std::map<std::string, std::vector<std::string>> appAccels;
};

}  // namespace nurisol::gtk
