#include "platform/spelling_lifetime.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace nurisol {
namespace {

using State = SpellingLifetime::State;

// What happens to the dictionaries, one step at a time.
enum class Step { TypedShown, TypedHidden, Loaded, HiddenLongEnough, WindowShown };

struct Expect {
  Step step;
  bool act;  // a load to start, or dictionaries to let go
  State after;
};

std::string name(Step step) {
  const char* names[] = {"typed (shown)", "typed (hidden)", "loaded", "hidden long enough",
                         "window shown"};
  return names[static_cast<int>(step)];
}

bool apply(SpellingLifetime& lifetime, Step step) {
  switch (step) {
    case Step::TypedShown:
      return lifetime.wanted(true);
    case Step::TypedHidden:
      return lifetime.wanted(false);
    case Step::Loaded:
      return lifetime.loaded();
    case Step::HiddenLongEnough:
      return lifetime.hiddenLongEnough();
    case Step::WindowShown:
      lifetime.windowShown();
      return false;
  }
  return false;
}

TEST(SpellingLifetimeTest, DictionariesLoadOnceWhenTypedInAShownWindowAndGoAfterALongHiding) {
  using enum Step;
  const std::vector<std::vector<Expect>> stories = {
      // Nothing is read before the user types, and the first key starts one load only.
      {{TypedShown, true, State::Loading},
       {TypedShown, false, State::Loading},
       {Loaded, false, State::Loaded},
       {TypedShown, false, State::Loaded}},
      // A hidden window takes no keys worth a dictionary; a release of nothing does nothing.
      {{TypedHidden, false, State::Unloaded},
       {HiddenLongEnough, false, State::Unloaded},
       {TypedShown, true, State::Loading}},
      // Loaded, then every window hidden long enough: they go, and come back on the next key.
      {{TypedShown, true, State::Loading},
       {Loaded, false, State::Loaded},
       {HiddenLongEnough, true, State::Unloaded},
       {HiddenLongEnough, false, State::Unloaded},
       {TypedShown, true, State::Loading}},
      // Hidden long enough while loading: they go as soon as they are in.
      {{TypedShown, true, State::Loading},
       {HiddenLongEnough, false, State::Loading},
       {Loaded, true, State::Unloaded}},
      // ... unless a window showed again meanwhile.
      {{TypedShown, true, State::Loading},
       {HiddenLongEnough, false, State::Loading},
       {WindowShown, false, State::Loading},
       {Loaded, false, State::Loaded}},
      // A load's end that no load started changes nothing.
      {{Loaded, false, State::Unloaded}},
  };
  for (size_t i = 0; i < stories.size(); ++i) {
    SpellingLifetime lifetime;
    for (size_t s = 0; s < stories[i].size(); ++s) {
      const Expect& e = stories[i][s];
      EXPECT_EQ(apply(lifetime, e.step), e.act)
          << "story " << i << ", step " << s << ": " << name(e.step);
      EXPECT_EQ(lifetime.state(), e.after)
          << "story " << i << ", step " << s << ": " << name(e.step);
    }
  }
}

TEST(SpellingLifetimeTest, TheKoreanDictionaryJudgesWordsWithHangulAndTheOthersTheRest) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"ko_KR", "안녕하세여", true},
      {"ko_KR", "speling", false},
      {"ko_KR", "1루수", true},
      {"ko_KR", "ㅋㅋㅋ", true},        // compatibility jamo
      {"ko_KR", "\xe1\x84\x80", true},  // U+1100, a leading jamo
      {"ko_KR", "e\xcc\x81t\xc3\xa9", false},
      {"ko_KR", "日本", false},      // three-byte, but not Hangul
      {"ko_KR", "\xea\xb0", false},  // a syllable cut short
      {"ko_KR", "", false},
      {"ko", "한국어", true},
      {"en_US", "speling", true},
      {"en_US", "안녕하세여", false},
      {"en_US", "abc가", false},
      {"en_US", "日本", true},
      {"kok_IN", "한국어", false},  // Konkani, not Korean
  };
  for (const auto& [language, word, fits] : cases)
    EXPECT_EQ(dictionaryFits(language, word), fits) << language << " " << word;
}

// WebKit asks each dictionary in turn and takes the word as correct at the first that says so.
TEST(SpellingLifetimeTest, ADictionaryThatDoesNotFitAWordLeavesItToOneThatDoes) {
  using enum SpellAnswer;
  const std::vector<std::string> both = {"ko_KR", "en_US"}, korean = {"ko_KR"};
  const std::tuple<const char*, const char*, std::vector<std::string>, SpellAnswer> cases[] = {
      {"ko_KR", "안녕하세여", both, AskDictionary},
      {"en_US", "안녕하세여", both, Misspelt},
      {"ko_KR", "speling", both, Misspelt},
      {"en_US", "speling", both, AskDictionary},
      // With no English dictionary, nobody judges a Latin word: it is not marked.
      {"ko_KR", "speling", korean, Correct},
      {"ko_KR", "안녕하세여", korean, AskDictionary},
  };
  for (const auto& [language, word, loaded, answer] : cases)
    EXPECT_EQ(spellAnswer(language, word, loaded), answer) << language << " " << word;
}

}  // namespace
}  // namespace nurisol
