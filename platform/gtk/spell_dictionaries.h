// The dictionaries behind WebKit's spell checker. WebKit asks enchant for its dictionaries on
// the main thread, and enchant reads one whole before it answers: most of a second of
// processor time for the Korean one, during which the window takes no key. So the app answers
// WebKit's enchant calls itself (webkit_enchant.cpp) with stand-ins, one per language, and
// reads the real dictionaries with the system's enchant on a worker thread, when the user first
// types. Until they are in, every word counts as correct; a language without a dictionary on
// the system stays that way.
//
// Only one thread is ever inside the system's enchant (nor hunspell under it): loads and frees
// run in turn on one worker, and the main thread asks the dictionaries only while they are
// loaded, when the worker holds none.
#pragma once

#include <enchant.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/main_queue.h"
#include "platform/serial_worker.h"
#include "platform/spelling_lifetime.h"

namespace nurisol::gtk {

class SpellDictionaries {
 public:
  // What WebKit holds as an EnchantDict: a language, whatever its dictionary's state.
  struct Language {
    std::string tag;
  };
  // Lines for the tests' hooks: "loaded", "released".
  using Report = std::function<void(const std::string& event)>;

  // `prepare` runs on the worker before each load (it may write files enchant reads). Main
  // thread only; the stand-ins answer from it once it serves WebKit.
  SpellDictionaries(MainQueue& queue, std::vector<std::string> languages,
                    std::function<void()> prepare, Report report);
  ~SpellDictionaries();
  SpellDictionaries(const SpellDictionaries&) = delete;
  SpellDictionaries& operator=(const SpellDictionaries&) = delete;

  // From now on WebKit's enchant calls on the main thread reach this instance.
  void serveWebKit();
  // The instance WebKit's enchant calls reach from the calling thread: null on any thread but
  // the main one (such a call answers "correct" and touches nothing), before serveWebKit and
  // after quit.
  static SpellDictionaries* servingThisThread();

  // The user typed in a window, shown or not: the dictionaries load if a window is shown.
  void typed();
  void windowsShown(bool shown);
  // Every window has stayed hidden for the release delay: the dictionaries go.
  void hiddenLongEnough();
  // The app quits: a load or free under way is waited for, nothing more is loaded or freed
  // (the process's end frees all), and WebKit's calls answer "correct" from now on.
  void quit();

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
  std::vector<std::string> languages;
  std::function<void()> prepare;
  Report report;
  std::vector<std::unique_ptr<Language>> standIns;
  SpellingLifetime lifetime;
  bool shown = false;
  bool quitting = false;
  std::shared_ptr<Loaded> dictionaries;  // set while the lifetime is Loaded
  const std::thread::id mainThread = std::this_thread::get_id();
  // Replies of the worker that arrive after the instance went find this expired.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  SerialWorker worker;  // every load and free, in turn
};

}  // namespace nurisol::gtk
