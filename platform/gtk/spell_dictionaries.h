// The dictionaries behind WebKit's spell checker. WebKit asks enchant for its dictionaries on
// the main thread, and enchant reads one whole before it answers: most of a second of
// processor time for the Korean one, during which the window takes no key. So the app answers
// WebKit's enchant calls itself (webkit_enchant.cpp) with stand-ins, one per language, and
// reads the real dictionaries with the system's enchant on a thread of its own, when the user
// first types. Until they are in, every word counts as correct; a language without a
// dictionary on the system stays that way.
#pragma once

#include <enchant.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/main_queue.h"
#include "platform/spelling_lifetime.h"
#include "platform/threads.h"

namespace nurisol::gtk {

class SpellDictionaries {
 public:
  // What WebKit holds as an EnchantDict: a language, whatever its dictionary's state.
  struct Language {
    std::string tag;
  };
  // Lines for the tests' hooks: "loaded", "released".
  using Report = std::function<void(const std::string& event)>;

  // `prepare` runs on the loading thread before each load (it may write files enchant
  // reads). The stand-ins for `languages` answer WebKit from now on; main thread only, and
  // alive as long as the app.
  SpellDictionaries(MainQueue& queue, Threads& threads, std::vector<std::string> languages,
                    std::function<void()> prepare, Report report);
  ~SpellDictionaries();
  SpellDictionaries(const SpellDictionaries&) = delete;
  SpellDictionaries& operator=(const SpellDictionaries&) = delete;

  // The instance WebKit's enchant calls reach, or null before there is one.
  static SpellDictionaries* current();

  // The user typed in a window, shown or not: the dictionaries load if a window is shown.
  void typed();
  void windowsShown(bool shown);
  // Every window has stayed hidden for the release delay: the dictionaries go.
  void hiddenLongEnough();

  // WebKit's enchant calls, main thread only.
  bool exists(std::string_view tag) const;
  Language* request(std::string_view tag);
  bool misspelt(Language& language, std::string_view word);
  std::vector<std::string> suggestions(Language& language, std::string_view word);
  void learn(Language& language, std::string_view word);
  void ignore(Language& language, std::string_view word);
  void describe(Language& language, EnchantDictDescribeFn describe, void* data);
  const std::vector<std::string>& all() const { return languages; }

 private:
  struct Loaded;
  EnchantDict* loadedFor(const Language& language) const;
  void load();
  void onLoaded(std::shared_ptr<Loaded> loaded);
  void release();

  MainQueue& queue;
  Threads& threads;
  std::vector<std::string> languages;
  std::function<void()> prepare;
  Report report;
  std::vector<std::unique_ptr<Language>> standIns;
  SpellingLifetime lifetime;
  bool shown = false;
  std::shared_ptr<Loaded> dictionaries;  // set while the lifetime is Loaded
};

}  // namespace nurisol::gtk
