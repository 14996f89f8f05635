// The menu bar as a GMenu model; every entry is an application action ("app.reload", ...), so
// it can also be triggered over D-Bus (org.gtk.Actions).
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "platform/menu_bar.h"

namespace nurisol::gtk {

class GMenuBarView : public MenuBarView {
 public:
  explicit GMenuBarView(GtkApplication* app);
  void show(const MenuBar& bar) override;
  void setCommandHandler(
      std::function<void(const std::string&, const std::optional<std::string>&)> handler) override;

 private:
  void addAction(const std::string& name, const GVariantType* parameter = nullptr);
  GMenuItem* itemFor(const MenuItem& item);
  void setAccel(const std::string& detailedAction, const std::string& key);
  static void onActivate(GSimpleAction* action, GVariant* parameter, gpointer self);
  void run(const std::string& command, const std::optional<std::string>& argument);

  GtkApplication* app;
  std::function<void(const std::string&, const std::optional<std::string>&)> handler;
  std::vector<std::string> accelActions;  // set by the last show, cleared by the next
};

}  // namespace nurisol::gtk
