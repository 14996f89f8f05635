#include "platform/gtk/spelling.h"

#include <webkit/webkit.h>

#include <sstream>

#include "platform/gtk/test_hooks.h"

namespace nurisol::gtk {
namespace {

namespace fs = std::filesystem;

const char* const kKoreanDictionaries[] = {"/usr/share/hunspell/ko_KR", "/usr/share/hunspell/ko",
                                           "/usr/share/myspell/ko_KR"};

bool latinOnly(const std::string& word) {
  if (word.empty()) return false;
  for (char c : word)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
  return true;
}

// ko_KR.dic without the Latin letters, beside a link to the system's ko_KR.aff; redone when
// the system's list is newer. Nothing happens without a Korean dictionary.
void prepareKorean(const fs::path& hunspell) {
  std::error_code error;
  for (const char* base : kKoreanDictionaries) {
    fs::path dic = std::string(base) + ".dic", aff = std::string(base) + ".aff";
    if (!fs::exists(dic, error) || !fs::exists(aff, error)) continue;
    fs::path ownDic = hunspell / "ko_KR.dic", ownAff = hunspell / "ko_KR.aff";
    if (fs::exists(ownDic, error) &&
        fs::last_write_time(ownDic, error) >= fs::last_write_time(dic, error))
      return;
    gchar* text = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(dic.c_str(), &text, &length, nullptr)) return;
    std::string filtered = withoutLatinEntries(std::string(text, length));
    g_free(text);
    fs::create_directories(hunspell, error);
    fs::remove(ownAff, error);
    fs::create_symlink(fs::canonical(aff, error), ownAff, error);
    g_file_set_contents(ownDic.c_str(), filtered.data(), static_cast<gssize>(filtered.size()),
                        nullptr);
    return;
  }
}

}  // namespace

std::string withoutLatinEntries(const std::string& dic) {
  std::istringstream in(dic);
  std::string out, line;
  while (std::getline(in, line))
    if (!latinOnly(line.substr(0, line.find('/')))) out += line + "\n";
  return out;
}

void enableSpellChecking(const fs::path& folder) {
  prepareKorean(folder / "hunspell");
  // Read by enchant while WebKit loads the dictionaries, just below; gone again afterwards, so
  // programs the app starts (the browser) keep their own.
  g_setenv("ENCHANT_CONFIG_DIR", folder.c_str(), TRUE);
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  const char* const languages[] = {"ko_KR", "en_US", nullptr};
  webkit_web_context_set_spell_checking_languages(context, languages);
  g_unsetenv("ENCHANT_CONFIG_DIR");
  if (!testHooks()) return;
  std::string loaded;
  if (const char* const* got = webkit_web_context_get_spell_checking_languages(context))
    for (; *got; ++got) loaded += (loaded.empty() ? "" : ",") + std::string(*got);
  testReport("spell-languages " + loaded);
}

}  // namespace nurisol::gtk
