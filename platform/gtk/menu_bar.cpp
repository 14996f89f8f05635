/*
 * Builds the application's menu bar as a GMenu and carries out what is chosen in it. The
 * constructor registers the actions once; each show then rebuilds the menu model, whose entries
 * refer to those actions by name, and replaces the shortcuts set by the show before. An activated
 * action goes through onActivate to run, which sends edit commands to the focused widget, handles
 * window and quit commands itself and passes the rest to the command handler.
 */
#include "platform/gtk/menu_bar.h"

#include <webkit/webkit.h>

#include <cctype>
#include <map>

namespace nurisol::gtk {
namespace {

struct EditCommand {
  const char* webkit;  // for a focused web view
  const char* widget;  // the focused widget's own action otherwise
};

// The keys serve twice: the constructor registers an action for each, and run looks the activated
// command up here before anything else.
const std::map<std::string, EditCommand> kEditCommands = {
    {"undo", {WEBKIT_EDITING_COMMAND_UNDO, "text.undo"}},
    {"redo", {WEBKIT_EDITING_COMMAND_REDO, "text.redo"}},
    {"cut", {WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut"}},
    {"copy", {WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy"}},
    {"paste", {WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste"}},
    {"select-all", {WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all"}},
};

// These are only registered here; run passes them on to the command handler.
const char* const kAppCommands[] = {"check-update", "reload",     "in-browser", "zoom-in",
                                    "zoom-out",     "zoom-reset", "show-main"};
// run handles these itself, so the command handler never sees them.
const char* const kPlatformCommands[] = {"hide", "quit", "minimize", "close-window"};

// Application shortcuts run before the focused widget sees the key, so edit commands are
// handed on to whatever has the focus.
void forwardEdit(GtkApplication* app, const EditCommand& command) {
  // The focus may lie on a widget inside the web view, so the search climbs from it through its
  // parents. Without an active window or a focused widget the command is dropped.
  GtkWindow* window = gtk_application_get_active_window(app);
  GtkWidget* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
  for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
    if (WEBKIT_IS_WEB_VIEW(w))
      return webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(w), command.webkit);
  if (focus) gtk_widget_activate_action(focus, command.widget, nullptr);
}

// Minimize and close-window need an active window and do nothing without one; hide applies to all
// windows of the application.
void runPlatformCommand(GtkApplication* app, const std::string& command) {
  GtkWindow* active = gtk_application_get_active_window(app);
  if (command == "quit") return g_application_quit(G_APPLICATION(app));
  if (command == "minimize" && active) return gtk_window_minimize(active);
  if (command == "close-window" && active) return gtk_window_close(active);
  if (command == "hide")
    for (GList* w = gtk_application_get_windows(app); w; w = w->next)
      gtk_widget_set_visible(GTK_WIDGET(w->data), FALSE);
}

// "r" gives "<Control>r", "R" gives "<Control><Shift>r" and "+" gives "<Control>plus". A key that
// is not exactly one byte long gives an empty string, which setAccel takes as no shortcut; that
// includes a single character beyond ASCII.
std::string acceleratorFor(const std::string& key) {
  if (key.size() != 1) return "";
  char c = key[0];
  bool shift = std::isupper(static_cast<unsigned char>(c));
  guint keyval =
      gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(static_cast<unsigned char>(c))));
  const char* name = gdk_keyval_name(keyval);
  if (!name) return "";
  return std::string("<Control>") + (shift ? "<Shift>" : "") + name;
}

}  // namespace

GMenuBarView::GMenuBarView(GtkApplication* app) : app(app) {
  for (const auto& [name, command] : kEditCommands) addAction(name);
  for (const char* name : kAppCommands) addAction(name);
  for (const char* name : kPlatformCommands) addAction(name);
  // The string parameter carries the page entry's id, so one action serves entries with different
  // ids.
  addAction("web-menu-run", G_VARIANT_TYPE_STRING);
  addAction("web-menu-none");  // a page entry without an id: chosen, it does nothing
  // Entries that cannot be chosen all point to this action: GTK shows an entry as insensitive when
  // its action is disabled. It has no activate handler.
  GSimpleAction* disabled = g_simple_action_new("web-menu-disabled", nullptr);
  g_simple_action_set_enabled(disabled, FALSE);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(disabled));
  g_object_unref(disabled);
  // The boolean state makes GTK draw the entry with a check mark. Because an activate handler is
  // connected, GSimpleAction does not flip the state by itself; the mark changes when show sets
  // it.
  GSimpleAction* login =
      g_simple_action_new_stateful("toggle-login", nullptr, g_variant_new_boolean(FALSE));
  g_signal_connect(login, "activate", G_CALLBACK(onActivate), this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(login));
  g_object_unref(login);
}

// The action map keeps its own reference, so the local one is dropped. The signal holds a bare
// pointer to this view, which must therefore outlive any activation.
void GMenuBarView::addAction(const std::string& name, const GVariantType* parameter) {
  GSimpleAction* action = g_simple_action_new(name.c_str(), parameter);
  g_signal_connect(action, "activate", G_CALLBACK(onActivate), this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
}

void GMenuBarView::setCommandHandler(
    std::function<void(const std::string&, const std::optional<std::string>&)> h) {
  handler = std::move(h);
}

// Turns a string target into the command's argument; an action activated without one passes
// nullopt.
void GMenuBarView::onActivate(GSimpleAction* action, GVariant* parameter, gpointer self) {
  std::optional<std::string> argument;
  if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING))
    argument = g_variant_get_string(parameter, nullptr);
  static_cast<GMenuBarView*>(self)->run(g_action_get_name(G_ACTION(action)), argument);
}

// The order decides who gets the command: "copy" goes to the focus, "quit" to the application, and
// "reload" falls through to the handler, if one is set.
void GMenuBarView::run(const std::string& command, const std::optional<std::string>& argument) {
  if (auto edit = kEditCommands.find(command); edit != kEditCommands.end())
    return forwardEdit(app, edit->second);
  for (const char* name : kPlatformCommands)
    if (command == name) return runPlatformCommand(app, command);
  if (command == "web-menu-none") return;
  if (handler) handler(command, argument);
}

// Picks the action behind an entry, creates the entry and sets its shortcut. The caller owns the
// returned item.
GMenuItem* GMenuBarView::itemFor(const MenuItem& item) {
  std::string detailed;
  if (item.kind == MenuItem::Info) {
    detailed = "app.web-menu-disabled";  // an information line: shown, never chosen
  } else if (!item.enabled) {
    detailed = "app.web-menu-disabled";
  } else if (item.command == "web-menu-run") {
    // The id becomes the action's target: an id of "a1" gives "app.web-menu-run::a1".
    detailed = item.argument ? g_action_print_detailed_name(
                                   "app.web-menu-run", g_variant_new_string(item.argument->c_str()))
                             : "app.web-menu-none";
  } else {
    detailed = "app." + item.command;
  }
  GMenuItem* entry = g_menu_item_new(item.title.c_str(), nullptr);
  g_menu_item_set_detailed_action(entry, detailed.c_str());
  // The shortcut is bound to the detailed action, target included, so the key of a page entry
  // delivers that entry's id.
  if (item.enabled && !item.key.empty()) setAccel(detailed, item.key);
  return entry;
}

void GMenuBarView::setAccel(const std::string& detailedAction, const std::string& key) {
  std::string accel = acceleratorFor(key);
  if (accel.empty()) return;
  // GTK expects a null-terminated list, and each call replaces all accelerators of the action, so
  // both forms of "+" go in together.
  std::vector<const char*> accels = {accel.c_str()};
  if (key == "+") accels.push_back("<Control>equal");  // the same key without Shift
  accels.push_back(nullptr);
  gtk_application_set_accels_for_action(app, detailedAction.c_str(), accels.data());
  accelActions.push_back(detailedAction);
}

// Shortcuts live in the application, not in the menu model, so those of the last show are cleared
// first; otherwise the key of an entry that is gone would still work.
void GMenuBarView::show(const MenuBar& bar) {
  const char* none[] = {nullptr};
  for (const auto& action : accelActions)
    gtk_application_set_accels_for_action(app, action.c_str(), none);
  accelActions.clear();

  GMenu* menubar = g_menu_new();
  for (const auto& menu : bar) {
    GMenu* submenu = g_menu_new();
    // Entries collect in a section that a separator closes: A, B, separator, C become the sections
    // A, B and C, and GTK draws the line between them.
    GMenu* section = g_menu_new();
    for (const auto& item : menu.items) {
      if (item.kind == MenuItem::Separator) {
        g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
        g_object_unref(section);
        section = g_menu_new();
        continue;
      }
      // The check mark is the state of the action and not part of the entry, so it is set on the
      // application.
      if (item.checkable)
        g_action_group_change_action_state(G_ACTION_GROUP(app), item.command.c_str(),
                                           g_variant_new_boolean(item.checked));
      GMenuItem* entry = itemFor(item);
      g_menu_append_item(section, entry);
      g_object_unref(entry);
    }
    // No separator follows the last entries, so their section is added here.
    g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    // The application menu has no title of its own: it goes by the application's name.
    const char* label =
        menu.title.empty() && &menu == &bar.front() ? g_get_application_name() : menu.title.c_str();
    g_menu_append_submenu(menubar, label, G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
  gtk_application_set_menubar(app, G_MENU_MODEL(menubar));
  g_object_unref(menubar);
}

}  // namespace nurisol::gtk
