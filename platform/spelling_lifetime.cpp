/*
 * A small state machine tells its caller when to load or drop the dictionaries, doing neither
 * itself; separate stateless functions match words to dictionaries by script. A load begins with
 * `wanted` and must be reported through `loaded`, or the state stays at Loading and no further
 * load starts.
 */
#include "platform/spelling_lifetime.h"

namespace nurisol {

bool SpellingLifetime::wanted(bool windowShown) {
  if (current != State::Unloaded || !windowShown) return false;
  current = State::Loading;
  releaseWhenLoaded = false;
  return true;
}

bool SpellingLifetime::loaded() {
  if (current != State::Loading) return false;
  current = releaseWhenLoaded ? State::Unloaded : State::Loaded;
  return releaseWhenLoaded;
}

// During a load this returns false and leaves a note, which `loaded` answers with true unless
// `windowShown` came in between.
bool SpellingLifetime::hiddenLongEnough() {
  if (current == State::Loading) releaseWhenLoaded = true;
  if (current != State::Loaded) return false;
  current = State::Unloaded;
  return true;
}

void SpellingLifetime::windowShown() { releaseWhenLoaded = false; }

namespace {

// Jamo, compatibility jamo, extended jamo and syllables: all written in three UTF-8 bytes.
bool hangul(unsigned code) {
  return (code >= 0x1100 && code <= 0x11FF) || (code >= 0x3130 && code <= 0x318F) ||
         (code >= 0xA960 && code <= 0xA97F) || (code >= 0xAC00 && code <= 0xD7FF);
}

bool hasHangul(std::string_view word) {
  // Written as `i + 2` because `size() - 2` would wrap round for a word shorter than two bytes.
  for (size_t i = 0; i + 2 < word.size(); ++i) {
    auto lead = static_cast<unsigned char>(word[i]);
    if ((lead & 0xF0u) != 0xE0u) continue;
    auto b1 = static_cast<unsigned char>(word[i + 1]), b2 = static_cast<unsigned char>(word[i + 2]);
    if ((b1 & 0xC0u) != 0x80u || (b2 & 0xC0u) != 0x80u) continue;
    // "가" is EA B0 80: 0xA000 | 0xC00 | 0 gives 0xAC00.
    if (hangul(((lead & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu))) return true;
  }
  return false;
}

}  // namespace

bool dictionaryFits(std::string_view language, std::string_view word) {
  bool korean = language == "ko" || language.starts_with("ko_") || language.starts_with("ko-");
  return korean == hasHangul(word);
}

// With ko_KR and en_US loaded, "hello" is Misspelt for ko_KR and AskDictionary for en_US; with
// ko_KR alone it is Correct.
SpellAnswer spellAnswer(std::string_view language, std::string_view word,
                        const std::vector<std::string>& loaded) {
  if (dictionaryFits(language, word)) return SpellAnswer::AskDictionary;
  for (const auto& other : loaded)
    if (dictionaryFits(other, word)) return SpellAnswer::Misspelt;
  return SpellAnswer::Correct;
}

}  // namespace nurisol
