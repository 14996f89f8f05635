// The enchant functions WebKit's spell checker calls, defined in the app itself so that they
// come before the system library's in the process: each answers from SpellDictionaries, which
// never reads a dictionary on the main thread. These are all that WebKit 2.50 imports from
// enchant (nm -D --undefined-only libwebkitgtk-6.0.so.4); the broker and the dictionaries it
// gets are the app's own stand-ins, never the library's.
#include <glib.h>

#include <string_view>

#include "platform/gtk/spell_dictionaries.h"

namespace {

using nurisol::gtk::SpellDictionaries;

int engineBroker;  // WebKit only hands it back

EnchantBroker* standInBroker() { return reinterpret_cast<EnchantBroker*>(&engineBroker); }

SpellDictionaries::Language& language(EnchantDict* dict) {
  return *reinterpret_cast<SpellDictionaries::Language*>(dict);
}

std::string_view text(const char* word, ssize_t length) {
  return length < 0 ? std::string_view(word) : std::string_view(word, static_cast<size_t>(length));
}

}  // namespace

extern "C" {

EnchantBroker* enchant_broker_init(void) { return standInBroker(); }

void enchant_broker_free(EnchantBroker*) {}

int enchant_broker_dict_exists(EnchantBroker*, const char* const tag) {
  auto* dictionaries = SpellDictionaries::current();
  return dictionaries && dictionaries->exists(tag) ? 1 : 0;
}

EnchantDict* enchant_broker_request_dict(EnchantBroker*, const char* const tag) {
  auto* dictionaries = SpellDictionaries::current();
  return dictionaries ? reinterpret_cast<EnchantDict*>(dictionaries->request(tag)) : nullptr;
}

// The stand-ins live as long as the app: WebKit may ask for the same language again.
void enchant_broker_free_dict(EnchantBroker*, EnchantDict*) {}

void enchant_broker_list_dicts(EnchantBroker*, EnchantDictDescribeFn describe, void* data) {
  if (auto* dictionaries = SpellDictionaries::current())
    for (const auto& tag : dictionaries->all())
      describe(tag.c_str(), "nurisol", "the app's background dictionaries", "", data);
}

int enchant_dict_check(EnchantDict* dict, const char* const word, ssize_t length) {
  auto* dictionaries = SpellDictionaries::current();
  if (!dictionaries || !dict) return 0;
  return dictionaries->misspelt(language(dict), text(word, length)) ? 1 : 0;
}

char** enchant_dict_suggest(EnchantDict* dict, const char* const word, ssize_t length,
                            size_t* count) {
  if (count) *count = 0;
  auto* dictionaries = SpellDictionaries::current();
  if (!dictionaries || !dict) return nullptr;
  auto found = dictionaries->suggestions(language(dict), text(word, length));
  if (found.empty()) return nullptr;
  auto** list = g_new0(char*, found.size() + 1);
  for (size_t i = 0; i < found.size(); ++i) list[i] = g_strdup(found[i].c_str());
  if (count) *count = found.size();
  return list;
}

void enchant_dict_free_string_list(EnchantDict*, char** list) { g_strfreev(list); }

void enchant_dict_add(EnchantDict* dict, const char* const word, ssize_t length) {
  if (auto* dictionaries = SpellDictionaries::current(); dictionaries && dict)
    dictionaries->learn(language(dict), text(word, length));
}

void enchant_dict_add_to_session(EnchantDict* dict, const char* const word, ssize_t length) {
  if (auto* dictionaries = SpellDictionaries::current(); dictionaries && dict)
    dictionaries->ignore(language(dict), text(word, length));
}

void enchant_dict_describe(EnchantDict* dict, EnchantDictDescribeFn describe, void* data) {
  if (auto* dictionaries = SpellDictionaries::current(); dictionaries && dict)
    dictionaries->describe(language(dict), describe, data);
}

}  // extern "C"
