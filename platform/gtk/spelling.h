// Spell checking in Korean and English. WebKit takes a word as correct when any of its
// dictionaries does, and the Korean hunspell dictionary composes every Latin word from single
// letters, so next to it no English misspelling would ever be marked. The app hands enchant a
// copy of the Korean word list without those letters, in a folder of its own.
#pragma once

#include <filesystem>
#include <string>

namespace nurisol::gtk {

// The hunspell word list `dic` without its entries made only of Latin letters.
std::string withoutLatinEntries(const std::string& dic);

// Turns spell checking on for every web view (the default web context), in Korean and
// English; `folder` keeps the dictionaries the app prepares and the words the user adds.
void enableSpellChecking(const std::filesystem::path& folder);

}  // namespace nurisol::gtk
