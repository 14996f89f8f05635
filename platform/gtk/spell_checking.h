// Spell checking in Korean and English. WebKit takes a word as correct when any of its
// dictionaries does, and the Korean hunspell dictionary composes every Latin word from single
// letters, so next to it no English misspelling would ever be marked. The app hands enchant a
// copy of the Korean word list without those letters, in a folder of its own.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/spell_dictionaries.h"

namespace nurisol::gtk {

// The hunspell word list `dic` without its entries made only of Latin letters.
std::string withoutLatinEntries(const std::string& dic);

// Spell checking for every web view (the default web context), in Korean and English. The
// dictionaries (the Korean one alone holds about 50 MiB) load in the background once the user
// types in a shown window, and go when every window has stayed hidden `releaseAfter`: nobody
// types into a hidden window. `folder` keeps the dictionaries the app prepares and the words
// the user adds; ENCHANT_CONFIG_DIR must name it from the start. `standInsMissing` says why
// WebKit's enchant calls do not reach the stand-ins (answerWebKitsEnchantCalls): spelling is
// then off for the run.
class SpellChecking {
 public:
  SpellChecking(GtkApplication* app, MainQueue& queue, const std::filesystem::path& folder,
                std::chrono::milliseconds releaseAfter,
                const std::optional<std::string>& standInsMissing);
  ~SpellChecking();
  // The app quits: see SpellDictionaries::quit.
  void quit() { dictionaries.quit(); }
  SpellChecking(const SpellChecking&) = delete;
  SpellChecking& operator=(const SpellChecking&) = delete;

 private:
  static void onWindowAdded(GtkApplication*, GtkWindow* window, gpointer self);
  static void onVisibilityChanged(GObject*, GParamSpec*, gpointer self);
  static gboolean onKey(GtkEventControllerKey*, guint, guint, GdkModifierType, gpointer self);
  static gboolean onTimer(gpointer self);
  void follow();
  void reportDictionaries(const std::string& event);

  GtkApplication* app;
  std::chrono::milliseconds releaseAfter;
  SpellDictionaries dictionaries;
  guint timer = 0;
  gulong addedHandler = 0;
};

}  // namespace nurisol::gtk
