/*
 * Turns menu key bindings into GtkShortcut objects held in one list store. Each attached window
 * gets a controller that reads this store as its model, so one change of the store reaches them
 * all, and a window may be attached before or after the bindings are set. A separate function
 * turns a menu's key character into accelerator strings that GTK can parse.
 */
#include "platform/gtk/key_shortcuts.h"

#include <cctype>

namespace nurisol::gtk {
namespace {

// Null when the accelerator or the action name does not parse; set then leaves that binding out.
GtkShortcut* shortcutFor(const KeyBinding& binding) {
  GtkShortcutTrigger* trigger = gtk_shortcut_trigger_parse_string(binding.accel.c_str());
  gchar* name = nullptr;
  GVariant* target = nullptr;
  if (!trigger ||
      !g_action_parse_detailed_name(binding.detailedAction.c_str(), &name, &target, nullptr)) {
    if (trigger) g_object_unref(trigger);
    return nullptr;
  }
  // The new shortcut takes over the trigger and the action, so only the parsed name and target are
  // released here.
  GtkShortcut* shortcut = gtk_shortcut_new(trigger, gtk_named_action_new(name));
  if (target) gtk_shortcut_set_arguments(shortcut, target);
  g_free(name);
  if (target) g_variant_unref(target);
  return shortcut;
}

}  // namespace

KeyShortcuts::KeyShortcuts() : store(g_list_store_new(GTK_TYPE_SHORTCUT)) {}

KeyShortcuts::~KeyShortcuts() { g_object_unref(store); }

void KeyShortcuts::set(const std::vector<KeyBinding>& bindings) {
  if (bindings == current) return;
  current = bindings;
  std::vector<gpointer> shortcuts;
  for (const auto& binding : bindings)
    if (GtkShortcut* shortcut = shortcutFor(binding)) shortcuts.push_back(shortcut);
  // One splice swaps all old shortcuts for the new ones; the store takes its own references, hence
  // the release below.
  g_list_store_splice(store, 0, g_list_model_get_n_items(G_LIST_MODEL(store)), shortcuts.data(),
                      static_cast<guint>(shortcuts.size()));
  for (gpointer shortcut : shortcuts) g_object_unref(shortcut);
}

void KeyShortcuts::attach(GtkWindow* window) {
  GtkEventController* controller = gtk_shortcut_controller_new_for_model(G_LIST_MODEL(store));
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_BUBBLE);
  gtk_widget_add_controller(GTK_WIDGET(window), controller);
}

std::vector<std::string> acceleratorsFor(const std::string& key) {
  if (key.size() > 1) {
    // One character beyond ASCII (a Hangul letter): its own key, where a keymap has one.
    gunichar c = g_utf8_get_char_validated(key.c_str(), static_cast<gssize>(key.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) return {};
    const char* name = gdk_keyval_name(gdk_unicode_to_keyval(c));
    std::string accel = std::string("<Control>") + (name ? name : "");
    guint parsed = 0;
    // The name must also parse back to a key, or GTK could not read the accelerator.
    if (!name || !gtk_accelerator_parse(accel.c_str(), &parsed, nullptr) || !parsed) return {};
    return {accel};
  }
  if (key.size() != 1) return {};
  auto c = static_cast<unsigned char>(key[0]);
  // "R" gives "<Control><Shift>r", and "r" gives "<Control>r".
  bool shift = std::isupper(c);
  const char* name = gdk_keyval_name(gdk_unicode_to_keyval(static_cast<guint32>(std::tolower(c))));
  if (!name) return {};
  std::vector<std::string> accels{std::string("<Control>") + (shift ? "<Shift>" : "") + name};
  if (key == "+") accels.push_back("<Control>equal");
  return accels;
}

}  // namespace nurisol::gtk
