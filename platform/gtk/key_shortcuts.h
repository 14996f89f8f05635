// Menu shortcuts that the page sees first. GTK accelerators run before the focused widget sees
// a key, so a page could never use Ctrl+A, Ctrl+Z or Ctrl+1 itself. Instead these shortcuts sit
// on every window in the bubble phase: the web view hands a key the page did not consume (no
// preventDefault) back up to its window, and only then does the menu command run.
#pragma once

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace nurisol::gtk {

struct KeyBinding {
  std::string accel;           // "<Control>r", as GTK parses it
  std::string detailedAction;  // "app.<command>", with the entry's argument when it takes one
  bool operator==(const KeyBinding&) const = default;
};

class KeyShortcuts {
 public:
  KeyShortcuts();
  ~KeyShortcuts();
  KeyShortcuts(const KeyShortcuts&) = delete;
  KeyShortcuts& operator=(const KeyShortcuts&) = delete;

  // Replaces the shortcuts of every attached window; nothing happens when they are unchanged.
  void set(const std::vector<KeyBinding>& bindings);
  // The window runs the shortcuts for keys that its focused widget left alone.
  void attach(GtkWindow* window);

 private:
  GListStore* store;  // of GtkShortcut, shared by the controllers of all windows
  std::vector<KeyBinding> current;
};

// The accelerators of a menu key: one character with Ctrl, upper case adding Shift. "+" also
// answers to the same key without Shift ("="). Empty for a key GTK has no name for.
std::vector<std::string> acceleratorsFor(const std::string& key);

}  // namespace nurisol::gtk
