#include "platform/gtk/g_menu_bar_view.h"

#include <webkit/webkit.h>

#include <map>
#include <set>

#include "platform/gtk/application_hiding.h"
#include "platform/gtk/find_bar.h"

namespace nurisol::gtk {
namespace {

struct EditCommand {
  const char* webkit;  // for a focused web view
  const char* widget;  // the focused widget's own action otherwise
};

const std::map<std::string, EditCommand> kEditCommands = {
    {"undo", {WEBKIT_EDITING_COMMAND_UNDO, "text.undo"}},
    {"redo", {WEBKIT_EDITING_COMMAND_REDO, "text.redo"}},
    {"cut", {WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut"}},
    {"copy", {WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy"}},
    {"paste", {WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste"}},
    {"select-all", {WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all"}},
};

const char* const kAppCommands[] = {"check-update", "reload",     "in-browser", "zoom-in",
                                    "zoom-out",     "zoom-reset", "show-main"};
const char* const kPlatformCommands[] = {"hide", "quit", "minimize", "close-window", "find"};
// Keys that stay the application's whatever the page does, as in a browser.
const std::set<std::string> kAppFirstCommands = {"quit", "close-window", "hide"};

// A menu entry chosen with the mouse acts on whatever has the keyboard focus.
void forwardEdit(GtkApplication* app, const EditCommand& command) {
  GtkWindow* window = gtk_application_get_active_window(app);
  GtkWidget* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
  for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
    if (WEBKIT_IS_WEB_VIEW(w))
      return webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(w), command.webkit);
  if (focus) gtk_widget_activate_action(focus, command.widget, nullptr);
}

void runPlatformCommand(GtkApplication* app, const std::string& command) {
  GtkWindow* active = gtk_application_get_active_window(app);
  if (command == "quit") return g_application_quit(G_APPLICATION(app));
  if (command == "minimize" && active) return gtk_window_minimize(active);
  if (command == "close-window" && active) return gtk_window_close(active);
  if (command == "find" && active) {
    if (FindBar* bar = FindBar::of(active)) bar->open();
    return;
  }
  if (command == "hide") hideApplication(app);
}

std::string detailedAction(const MenuItem& item) {
  if (item.kind == MenuItem::Info || !item.enabled)
    return "app.web-menu-disabled";  // shown, never chosen
  if (item.command != "web-menu-run") return "app." + item.command;
  if (!item.argument) return "app.web-menu-none";
  g_autofree gchar* detailed = g_action_print_detailed_name(
      "app.web-menu-run", g_variant_new_string(item.argument->c_str()));
  return detailed;
}

GMenuItem* entryFor(const MenuItem& item) {
  GMenuItem* entry = g_menu_item_new(item.title.c_str(), detailedAction(item).c_str());
  auto accels = acceleratorsFor(item.key);
  if (item.enabled && !accels.empty())
    g_menu_item_set_attribute(entry, "accel", "s", accels.front().c_str());
  return entry;
}

GMenu* submenuFor(const Menu& menu) {
  GMenu* submenu = g_menu_new();
  GMenu* section = g_menu_new();
  for (const auto& item : menu.items) {
    if (item.kind == MenuItem::Separator) {
      g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
      continue;
    }
    GMenuItem* entry = entryFor(item);
    g_menu_append_item(section, entry);
    g_object_unref(entry);
  }
  g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
  g_object_unref(section);
  return submenu;
}

// Two menus look the same when they differ at most in check marks, which live in actions.
bool sameShape(Menu a, Menu b) {
  for (auto* menu : {&a, &b})
    for (auto& item : menu->items) item.checked = false;
  return a == b;
}

}  // namespace

GMenuBarView::GMenuBarView(GtkApplication* app, MainQueue& queue, KeyShortcuts& keys)
    : app(app), queue(queue), keys(keys), menubar(g_menu_new()) {
  for (const auto& [name, command] : kEditCommands) addAction(name);
  for (const char* name : kAppCommands) addAction(name);
  for (const char* name : kPlatformCommands) addAction(name);
  addAction("web-menu-run", G_VARIANT_TYPE_STRING);
  addAction("web-menu-none");  // a page entry without an id: chosen, it does nothing
  GSimpleAction* disabled = g_simple_action_new("web-menu-disabled", nullptr);
  g_simple_action_set_enabled(disabled, FALSE);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(disabled));
  g_object_unref(disabled);
  GSimpleAction* login =
      g_simple_action_new_stateful("toggle-login", nullptr, g_variant_new_boolean(FALSE));
  g_signal_connect(login, "activate", G_CALLBACK(onActivate), this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(login));
  g_object_unref(login);
  gtk_application_set_menubar(app, G_MENU_MODEL(menubar));
}

GMenuBarView::~GMenuBarView() { g_object_unref(menubar); }

void GMenuBarView::addAction(const std::string& name, const GVariantType* parameter) {
  GSimpleAction* action = g_simple_action_new(name.c_str(), parameter);
  g_signal_connect(action, "activate", G_CALLBACK(onActivate), this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
}

void GMenuBarView::setCommandHandler(
    std::function<void(const std::string&, const std::optional<std::string>&)> h) {
  requireMainThread(queue, "setCommandHandler");
  handler = std::move(h);
}

void GMenuBarView::onActivate(GSimpleAction* action, GVariant* parameter, gpointer self) {
  std::optional<std::string> argument;
  if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING))
    argument = g_variant_get_string(parameter, nullptr);
  static_cast<GMenuBarView*>(self)->run(g_action_get_name(G_ACTION(action)), argument);
}

void GMenuBarView::run(const std::string& command, const std::optional<std::string>& argument) {
  if (auto edit = kEditCommands.find(command); edit != kEditCommands.end())
    return forwardEdit(app, edit->second);
  for (const char* name : kPlatformCommands)
    if (command == name) return runPlatformCommand(app, command);
  if (command == "web-menu-none") return;
  if (handler) handler(command, argument);
}

void GMenuBarView::show(const MenuBar& given) {
  requireMainThread(queue, "show");
  MenuBar bar = given;
  showChecks(bar);
  showMenus(bar);
  showKeys(bar);
  shown = std::move(bar);
}

void GMenuBarView::showChecks(const MenuBar& bar) {
  for (const auto& menu : bar)
    for (const auto& item : menu.items) {
      if (!item.checkable) continue;
      GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app), item.command.c_str());
      if (!action || !G_IS_SIMPLE_ACTION(action)) continue;
      GVariant* state = g_action_get_state(action);
      bool checked = state && g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) &&
                     g_variant_get_boolean(state);
      if (state) g_variant_unref(state);
      if (checked != item.checked)
        g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_boolean(item.checked));
    }
}

// Menus equal at both ends stay; only the ones between are replaced (page menus go in the
// middle of the bar).
void GMenuBarView::showMenus(const MenuBar& bar) {
  size_t head = 0;
  while (head < shown.size() && head < bar.size() && sameShape(shown[head], bar[head])) ++head;
  size_t tail = 0;
  while (tail < shown.size() - head && tail < bar.size() - head &&
         sameShape(shown[shown.size() - 1 - tail], bar[bar.size() - 1 - tail]))
    ++tail;
  for (size_t i = head; i < shown.size() - tail; ++i)
    g_menu_remove(menubar, static_cast<int>(head));
  for (size_t i = head; i < bar.size() - tail; ++i) {
    const Menu& menu = bar[i];
    // The application menu has no title of its own: it goes by the application's name.
    const char* label =
        menu.title.empty() && i == 0 ? g_get_application_name() : menu.title.c_str();
    GMenu* submenu = submenuFor(menu);
    g_menu_insert_submenu(menubar, static_cast<int>(i), label, G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
}

void GMenuBarView::showKeys(const MenuBar& bar) {
  std::vector<KeyBinding> pageFirst;
  std::map<std::string, std::vector<std::string>> appFirst;
  for (const auto& menu : bar)
    for (const auto& item : menu.items) {
      if (item.kind != MenuItem::Command || !item.enabled) continue;
      std::string action = detailedAction(item);
      for (const auto& accel : acceleratorsFor(item.key)) {
        if (kAppFirstCommands.contains(item.command))
          appFirst[action].push_back(accel);
        else
          pageFirst.push_back({accel, action});
      }
    }
  keys.set(pageFirst);

  const char* none[] = {nullptr};
  for (const auto& [action, accels] : appAccels)
    if (!appFirst.contains(action))
      gtk_application_set_accels_for_action(app, action.c_str(), none);
  for (const auto& [action, accels] : appFirst) {
    if (appAccels[action] == accels) continue;
    std::vector<const char*> list;
    for (const auto& accel : accels) list.push_back(accel.c_str());
    list.push_back(nullptr);
    gtk_application_set_accels_for_action(app, action.c_str(), list.data());
  }
  appAccels = std::move(appFirst);
}

}  // namespace nurisol::gtk
