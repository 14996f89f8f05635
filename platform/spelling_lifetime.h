// When the spelling dictionaries are in memory, and which of them judges a word.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nurisol {

// The dictionaries load in the background the first time the user types while a window is
// shown (nobody types into a hidden one), and go once every window has stayed hidden for the
// release delay. Loading takes the Korean dictionary most of a second of processor time, so
// words asked about meanwhile count as correct: a mark that comes late beats a window that
// stops. Main thread only.
class SpellingLifetime {
 public:
  enum class State { Unloaded, Loading, Loaded };

  // The user types, or the engine asks about a word; true when a load should start now.
  bool wanted(bool windowShown);
  // The load finished; true when the dictionaries should go at once (every window stayed
  // hidden for the release delay while they loaded).
  bool loaded();
  // Every window has stayed hidden for the release delay; true when the loaded dictionaries
  // should go now (a load under way lets them go as soon as it ends).
  bool hiddenLongEnough();
  // A window shows again: a release waiting for the end of a load is off.
  void windowShown();

  State state() const { return current; }

 private:
  State current = State::Unloaded;
  bool releaseWhenLoaded = false;
};

// How the dictionary for `language` answers WebKit about `word`, given the languages whose
// dictionaries are in memory. WebKit takes a word as correct as soon as one dictionary does,
// so one that does not fit the word is no judge: it says misspelt when another loaded one fits
// (which then decides), correct when none does.
enum class SpellAnswer { AskDictionary, Correct, Misspelt };
SpellAnswer spellAnswer(std::string_view language, std::string_view word,
                        const std::vector<std::string>& loaded);

// Whether the dictionary for `language` (an enchant tag such as "ko_KR") is one to ask about
// `word` (UTF-8): the Korean one for words with Hangul, the others for words without. The
// Korean dictionary takes seconds to suggest anything for a Latin word, and finds nothing
// useful; the English one knows no Hangul.
bool dictionaryFits(std::string_view language, std::string_view word);

}  // namespace nurisol
