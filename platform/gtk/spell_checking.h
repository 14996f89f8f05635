// Spell checking in Korean and English. WebKit takes a word as correct when any of its
// dictionaries does, and the Korean hunspell dictionary composes every Latin word from single
// letters, so next to it no English misspelling would ever be marked. The app hands enchant a
// copy of the Korean word list without those letters, in a folder of its own.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace nurisol::gtk {

// The hunspell word list `dic` without its entries made only of Latin letters.
std::string withoutLatinEntries(const std::string& dic);

// Spell checking for every web view (the default web context), in Korean and English, with
// the dictionaries loaded only while a window of the app is shown: the Korean one alone holds
// about 60 MiB, and nobody types into a hidden window. `folder` keeps the dictionaries the app
// prepares and the words the user adds; ENCHANT_CONFIG_DIR must name it from the start.
class SpellChecking {
 public:
  // Loading takes the main thread for most of a second, so it waits `loadAfter` once a window
  // shows; the dictionaries go when every window has stayed hidden `releaseAfter`. A change
  // still waiting is dropped when the windows go back meanwhile.
  SpellChecking(GtkApplication* app, const std::filesystem::path& folder,
                std::chrono::milliseconds loadAfter, std::chrono::milliseconds releaseAfter);
  ~SpellChecking();
  SpellChecking(const SpellChecking&) = delete;
  SpellChecking& operator=(const SpellChecking&) = delete;

 private:
  static void onWindowAdded(GtkApplication*, GtkWindow* window, gpointer self);
  static void onVisibilityChanged(GObject*, GParamSpec*, gpointer self);
  static gboolean onTimer(gpointer self);
  void follow();
  void load();
  void release();

  GtkApplication* app;
  std::filesystem::path hunspell;  // the filtered Korean list, made when a load needs it
  std::chrono::milliseconds loadAfter, releaseAfter;
  bool loaded = false;
  guint timer = 0;
  gulong addedHandler = 0;
};

}  // namespace nurisol::gtk
