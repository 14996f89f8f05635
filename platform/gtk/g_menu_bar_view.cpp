/*
 * Turns a menu description into a GMenu model, application actions and keyboard shortcuts.
 * setCommands registers one action per command and has to come before show, which looks commands
 * up for their argument types and for who gets a key first. show then updates check marks, menus
 * and keys, and remembers the bar so that the next call changes only what differs. A chosen entry
 * activates its action, which leads through onActivate to run, and from there to a platform
 * command or the handler.
 */
#include "platform/gtk/g_menu_bar_view.h"

#include <webkit/webkit.h>

#include <map>

#include "platform/gtk/application_hiding.h"
#include "platform/gtk/find_bar.h"
#include "platform/menu_rules.h"

namespace nurisol::gtk {
namespace {

// Entries that are shown but never chosen (the version line, disabled page entries), and page
// entries without an id, which do nothing when chosen.
constexpr const char* kShownOnly = "web-menu-disabled";
constexpr const char* kDoesNothing = "web-menu-none";

struct EditCommand {
  const char* webkit;  // for a focused web view
  const char* widget;  // the focused widget's own action otherwise
};

// Needs a row for each edit command that runPlatformCommand passes on, as its lookup with at()
// throws for a missing one.
const std::map<PlatformCommand, EditCommand> kEditCommands = {
    {PlatformCommand::Undo, {WEBKIT_EDITING_COMMAND_UNDO, "text.undo"}},
    {PlatformCommand::Redo, {WEBKIT_EDITING_COMMAND_REDO, "text.redo"}},
    {PlatformCommand::Cut, {WEBKIT_EDITING_COMMAND_CUT, "clipboard.cut"}},
    {PlatformCommand::Copy, {WEBKIT_EDITING_COMMAND_COPY, "clipboard.copy"}},
    {PlatformCommand::Paste, {WEBKIT_EDITING_COMMAND_PASTE, "clipboard.paste"}},
    {PlatformCommand::SelectAll, {WEBKIT_EDITING_COMMAND_SELECT_ALL, "selection.select-all"}},
};

// A menu entry chosen with the mouse acts on whatever has the keyboard focus.
void forwardEdit(GtkApplication* app, const EditCommand& command) {
  GtkWindow* window = gtk_application_get_active_window(app);
  GtkWidget* focus = window ? gtk_root_get_focus(GTK_ROOT(window)) : nullptr;
  // The page gets the command if the focus is on a web view or on something inside one; otherwise
  // the focused widget runs its own action.
  for (GtkWidget* w = focus; w; w = gtk_widget_get_parent(w))
    if (WEBKIT_IS_WEB_VIEW(w))
      return webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(w), command.webkit);
  if (focus) gtk_widget_activate_action(focus, command.widget, nullptr);
}

void runPlatformCommand(GtkApplication* app, PlatformCommand command) {
  GtkWindow* active = gtk_application_get_active_window(app);
  switch (command) {
    case PlatformCommand::Undo:
    case PlatformCommand::Redo:
    case PlatformCommand::Cut:
    case PlatformCommand::Copy:
    case PlatformCommand::Paste:
    case PlatformCommand::SelectAll:
      return forwardEdit(app, kEditCommands.at(command));
    case PlatformCommand::Find:
      if (FindBar* bar = active ? FindBar::of(active) : nullptr) bar->open();
      return;
    case PlatformCommand::Hide:
      return hideApplication(app);
    case PlatformCommand::Quit:
      return g_application_quit(G_APPLICATION(app));
    case PlatformCommand::Minimize:
      if (active) gtk_window_minimize(active);
      return;
    case PlatformCommand::CloseWindow:
      if (active) gtk_window_close(active);
      return;
  }
}

GMenuItem* entryFor(const MenuItem& item, const std::string& action) {
  GMenuItem* entry = g_menu_item_new(item.title.c_str(), action.c_str());
  // An entry may have several keys but shows just the first, and a disabled one shows none.
  // showKeys registers the whole list.
  auto accels = acceleratorsFor(item.key);
  if (item.enabled && !accels.empty())
    g_menu_item_set_attribute(entry, "accel", "s", accels.front().c_str());
  return entry;
}

const GVariantType* parameterType(ArgumentType type) {
  switch (type) {
    case ArgumentType::Text:
      return G_VARIANT_TYPE_STRING;
    case ArgumentType::Integer:
      return G_VARIANT_TYPE_INT32;
    case ArgumentType::None:
      break;
  }
  return nullptr;
}

// What the handler gets: the text as given, a number in decimal.
std::optional<std::string> argumentText(GVariant* parameter) {
  if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_STRING))
    return g_variant_get_string(parameter, nullptr);
  if (parameter && g_variant_is_of_type(parameter, G_VARIANT_TYPE_INT32))
    return std::to_string(g_variant_get_int32(parameter));
  return std::nullopt;
}

// The value an entry's argument gives its action; null when the entry names none it can take.
GVariant* argumentValue(ArgumentType type, const std::optional<std::string>& argument) {
  if (!argument) return nullptr;
  if (type == ArgumentType::Text) return g_variant_new_string(argument->c_str());
  if (auto number = integerArgument(*argument)) return g_variant_new_int32(*number);
  return nullptr;
}

void addInertAction(GtkApplication* app, const char* name, bool enabled) {
  GSimpleAction* action = g_simple_action_new(name, nullptr);
  g_simple_action_set_enabled(action, enabled);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
}

}  // namespace

GMenuBarView::GMenuBarView(GtkApplication* app, MainQueue& queue, KeyShortcuts& keys)
    : app(app), queue(queue), keys(keys), menubar(g_menu_new()) {
  // Menu entries refer to both by name: the disabled action greys its entries out, while the
  // enabled one has no handler, so its entries look normal and do nothing.
  addInertAction(app, kShownOnly, false);
  addInertAction(app, kDoesNothing, true);
  // Set once; later changes are made inside this same model, which GTK watches.
  gtk_application_set_menubar(app, G_MENU_MODEL(menubar));
}

GMenuBarView::~GMenuBarView() { g_object_unref(menubar); }

void GMenuBarView::setCommands(const std::vector<CommandAction>& given, CommandHandler h) {
  requireMainThread(queue, "setCommands");
  handler = std::move(h);
  for (const auto& command : given) {
    // Commands given earlier stay unless one with the same id replaces them, both in the map and
    // among the application's actions.
    commands[command.id] = command;
    addAction(command);
  }
}

void GMenuBarView::addAction(const CommandAction& command) {
  const GVariantType* parameter = parameterType(argumentTypeOf(command));
  // A checkable command has a boolean state, false until showChecks sets it. With a handler
  // connected to "activate", GSimpleAction no longer toggles the state by itself, so the check
  // mark follows the menu description.
  GSimpleAction* action = command.checkable
                              ? g_simple_action_new_stateful(command.id.c_str(), parameter,
                                                             g_variant_new_boolean(FALSE))
                              : g_simple_action_new(command.id.c_str(), parameter);
  g_signal_connect(action, "activate", G_CALLBACK(onActivate), this);
  g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action));
  g_object_unref(action);
}

void GMenuBarView::onActivate(GSimpleAction* action, GVariant* parameter, gpointer self) {
  static_cast<GMenuBarView*>(self)->run(g_action_get_name(G_ACTION(action)),
                                        argumentText(parameter));
}

// As the bar's entry does: through its action, which runs only while enabled.
void GMenuBarView::choose(const MenuItem& item) {
  requireMainThread(queue, "choose");
  if (item.kind != MenuItem::Command) return;
  g_autofree gchar* name = nullptr;
  g_autoptr(GVariant) target = nullptr;
  // Splits "app.open::news" into the name "app.open" and the string target "news"; text that does
  // not parse ends the call.
  if (!g_action_parse_detailed_name(detailedAction(item).c_str(), &name, &target, nullptr)) return;
  // "app." names the action in the application's group, where it is known without the prefix.
  const char* action = g_str_has_prefix(name, "app.") ? name + 4 : name;
  if (g_action_group_has_action(G_ACTION_GROUP(app), action))
    g_action_group_activate_action(G_ACTION_GROUP(app), action, target);
}

void GMenuBarView::run(const std::string& command, const std::optional<std::string>& argument) {
  // The action's name is the command's id. Commands with a platform action are carried out here
  // and do not reach the handler.
  auto known = commands.find(command);
  if (known == commands.end()) return;
  if (known->second.platform) return runPlatformCommand(app, *known->second.platform);
  if (handler) handler(command, argument);
}

std::string GMenuBarView::detailedAction(const MenuItem& item) const {
  if (item.kind == MenuItem::Info || !item.enabled) return std::string("app.") + kShownOnly;
  auto known = commands.find(item.command);
  ArgumentType type = known == commands.end() ? ArgumentType::None : argumentTypeOf(known->second);
  if (type == ArgumentType::None) return "app." + item.command;
  g_autoptr(GVariant) value = argumentValue(type, item.argument);
  // The action expects an argument that this entry cannot supply, so the entry is tied to the
  // action that does nothing and still looks enabled.
  if (!value) return std::string("app.") + kDoesNothing;
  // The new value is floating; sinking it gives g_autoptr a reference of its own to release.
  g_variant_ref_sink(value);
  // An id of "go" with the integer 3 prints as "app.go(3)".
  g_autofree gchar* detailed = g_action_print_detailed_name(("app." + item.command).c_str(), value);
  return detailed;
}

// A menu's entries in sections between its separators; a submenu entry holds a menu of its own.
GMenu* GMenuBarView::submenuFor(const std::vector<MenuItem>& items) const {
  GMenu* submenu = g_menu_new();
  GMenu* section = g_menu_new();
  for (const auto& item : items) {
    // A separator closes the section so far: A, separator, B gives one section with A and one with
    // B. The last is added after the loop, so a menu without entries still has one empty section.
    if (item.kind == MenuItem::Separator) {
      g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
      continue;
    }
    GMenuItem* entry = item.kind == MenuItem::Submenu ? submenuEntryFor(item)
                                                      : entryFor(item, detailedAction(item));
    g_menu_append_item(section, entry);
    g_object_unref(entry);
  }
  g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
  g_object_unref(section);
  return submenu;
}

GMenuItem* GMenuBarView::submenuEntryFor(const MenuItem& item) const {
  GMenu* entries = submenuFor(item.items);
  GMenuItem* entry = g_menu_item_new_submenu(item.title.c_str(), G_MENU_MODEL(entries));
  g_object_unref(entries);
  return entry;
}

void GMenuBarView::show(const MenuBar& given) {
  requireMainThread(queue, "show");
  // Copied because it is kept in `shown`, and stored last because showMenus compares the new bar
  // with the previous one.
  MenuBar bar = given;
  showChecks(bar);
  showMenus(bar);
  showKeys(bar);
  shown = std::move(bar);
}

void GMenuBarView::showChecks(const MenuBar& bar) {
  for (const auto& menu : bar)
    forEachEntry(menu.items, [this](const MenuItem& item) {
      if (!item.checkable) return;
      GAction* action = g_action_map_lookup_action(G_ACTION_MAP(app), item.command.c_str());
      if (!action || !G_IS_SIMPLE_ACTION(action)) return;
      GVariant* state = g_action_get_state(action);
      bool checked = state && g_variant_is_of_type(state, G_VARIANT_TYPE_BOOLEAN) &&
                     g_variant_get_boolean(state);
      if (state) g_variant_unref(state);
      // Setting the state does not activate the action, so no command runs.
      if (checked != item.checked)
        g_simple_action_set_state(G_SIMPLE_ACTION(action), g_variant_new_boolean(item.checked));
    });
}

// Menus equal at both ends stay; only the ones between are replaced (page menus go in the
// middle of the bar).
void GMenuBarView::showMenus(const MenuBar& bar) {
  // Going from A, B, C to A, X, Y, C, head and tail are both 1: one menu is removed at position 1,
  // then X and Y go in at 1 and 2.
  size_t head = 0;
  while (head < shown.size() && head < bar.size() && sameShape(shown[head], bar[head])) ++head;
  size_t tail = 0;
  // Limiting tail to what head left over keeps a menu from being counted at both ends: from A, A
  // to A, head is 1 and tail stays 0.
  while (tail < shown.size() - head && tail < bar.size() - head &&
         sameShape(shown[shown.size() - 1 - tail], bar[bar.size() - 1 - tail]))
    ++tail;
  // The position stays at head, as each removal moves the rest down by one.
  for (size_t i = head; i < shown.size() - tail; ++i)
    g_menu_remove(menubar, static_cast<int>(head));
  for (size_t i = head; i < bar.size() - tail; ++i) {
    const Menu& menu = bar[i];
    // The application menu has no title of its own: it goes by the application's name.
    const char* label =
        menu.title.empty() && i == 0 ? g_get_application_name() : menu.title.c_str();
    GMenu* submenu = submenuFor(menu.items);
    g_menu_insert_submenu(menubar, static_cast<int>(i), label, G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
}

void GMenuBarView::showKeys(const MenuBar& bar) {
  std::vector<KeyBinding> pageFirst;
  std::map<std::string, std::vector<std::string>> appFirst;
  for (const auto& menu : bar)
    forEachEntry(menu.items, [&](const MenuItem& item) {
      // Disabled entries get no key, so an entry loses its keys when a later bar disables it.
      if (item.kind != MenuItem::Command || !item.enabled) return;
      std::string action = detailedAction(item);
      auto known = commands.find(item.command);
      bool keyIsTheApps = known != commands.end() && known->second.appFirst;
      for (const auto& accel : acceleratorsFor(item.key)) {
        if (keyIsTheApps)
          appFirst[action].push_back(accel);
        else
          pageFirst.push_back({accel, action});
      }
    });
  keys.set(pageFirst);

  const char* none[] = {nullptr};
  // GTK keeps accelerators until told otherwise, so actions that had some last time and have none
  // now are cleared with an empty list.
  for (const auto& [action, accels] : appAccels)
    if (!appFirst.contains(action))
      gtk_application_set_accels_for_action(app, action.c_str(), none);
  for (const auto& [action, accels] : appFirst) {
    // Unchanged keys are left alone. For a new action operator[] makes an empty list, which cannot
    // equal `accels`, as that holds at least one key.
    if (appAccels[action] == accels) continue;
    std::vector<const char*> list;
    for (const auto& accel : accels) list.push_back(accel.c_str());
    list.push_back(nullptr);
    gtk_application_set_accels_for_action(app, action.c_str(), list.data());
  }
  // Only now, as both loops above compare against the previous keys.
  appAccels = std::move(appFirst);
}

}  // namespace nurisol::gtk
