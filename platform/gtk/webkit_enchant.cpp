#include "platform/gtk/webkit_enchant.h"

#include <glib.h>

#include <type_traits>

#include "platform/gtk/import_slots.h"
#include "platform/gtk/spell_dictionaries.h"
#include "platform/stand_in_cover.h"

// The stand-ins, each named after the enchant function it answers for and of its type. None
// hands the app's objects anywhere but back to WebKit: the broker is an int's address, a
// dictionary a SpellDictionaries::Language. Off the main thread, before the dictionaries serve
// and after the app quits, every word is correct and nothing is touched.
// Internal to this file: no lookup by name finds them.
namespace nurisol::gtk::stand_in {
namespace {

int engineBroker;  // WebKit only hands it back

SpellDictionaries::Language& language(EnchantDict* dict) {
  return *reinterpret_cast<SpellDictionaries::Language*>(dict);
}

std::string_view text(const char* word, ssize_t length) {
  return length < 0 ? std::string_view(word) : std::string_view(word, static_cast<size_t>(length));
}

EnchantBroker* enchant_broker_init() { return reinterpret_cast<EnchantBroker*>(&engineBroker); }

int enchant_broker_dict_exists(EnchantBroker*, const char* const tag) {
  auto* dictionaries = SpellDictionaries::servingThisThread();
  return dictionaries && tag && dictionaries->exists(tag) ? 1 : 0;
}

EnchantDict* enchant_broker_request_dict(EnchantBroker*, const char* const tag) {
  auto* dictionaries = SpellDictionaries::servingThisThread();
  return dictionaries && tag ? reinterpret_cast<EnchantDict*>(dictionaries->request(tag)) : nullptr;
}

// The stand-ins live as long as the app: WebKit may ask for the same language again.
void enchant_broker_free_dict(EnchantBroker*, EnchantDict*) {}

void enchant_broker_list_dicts(EnchantBroker*, EnchantDictDescribeFn describe, void* data) {
  if (auto* dictionaries = SpellDictionaries::servingThisThread())
    for (const auto& tag : dictionaries->all())
      describe(tag.c_str(), "nurisol", "the app's background dictionaries", "", data);
}

int enchant_dict_check(EnchantDict* dict, const char* const word, ssize_t length) {
  auto* dictionaries = SpellDictionaries::servingThisThread();
  if (!dictionaries || !dict || !word) return 0;
  return dictionaries->misspelt(language(dict), text(word, length)) ? 1 : 0;
}

char** enchant_dict_suggest(EnchantDict* dict, const char* const word, ssize_t length,
                            size_t* count) {
  if (count) *count = 0;
  auto* dictionaries = SpellDictionaries::servingThisThread();
  if (!dictionaries || !dict || !word) return nullptr;
  auto found = dictionaries->suggestions(language(dict), text(word, length));
  if (found.empty()) return nullptr;
  auto** list = g_new0(char*, found.size() + 1);
  for (size_t i = 0; i < found.size(); ++i) list[i] = g_strdup(found[i].c_str());
  if (count) *count = found.size();
  return list;
}

void enchant_dict_free_string_list(EnchantDict*, char** list) { g_strfreev(list); }

void enchant_dict_add(EnchantDict* dict, const char* const word, ssize_t length) {
  auto* dictionaries = SpellDictionaries::servingThisThread();
  if (dictionaries && dict && word) dictionaries->learn(language(dict), text(word, length));
}

void enchant_dict_add_to_session(EnchantDict* dict, const char* const word, ssize_t length) {
  auto* dictionaries = SpellDictionaries::servingThisThread();
  if (dictionaries && dict && word) dictionaries->ignore(language(dict), text(word, length));
}

void enchant_dict_describe(EnchantDict* dict, EnchantDictDescribeFn describe, void* data) {
  auto* dictionaries = SpellDictionaries::servingThisThread();
  if (dictionaries && dict) dictionaries->describe(language(dict), describe, data);
}

}  // namespace
}  // namespace nurisol::gtk::stand_in

namespace nurisol::gtk {
namespace {

// Every name in the table has its stand-in, of exactly the type of enchant's own function.
#define NURISOL_ENCHANT_STAND_IN(name)                                        \
  static_assert(std::is_same_v<decltype(&stand_in::name), decltype(&::name)>, \
                "the stand-in for " #name " must be of the type of enchant's own");
#include "platform/gtk/enchant_stand_ins.def"
#undef NURISOL_ENCHANT_STAND_IN

struct StandIn {
  const char* name;
  void* address;
};

const StandIn kStandIns[] = {
#define NURISOL_ENCHANT_STAND_IN(name) {#name, reinterpret_cast<void*>(&stand_in::name)},
#include "platform/gtk/enchant_stand_ins.def"
#undef NURISOL_ENCHANT_STAND_IN
};

}  // namespace

const std::vector<std::string>& enchantStandInNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const auto& standIn : kStandIns) all.emplace_back(standIn.name);
    return all;
  }();
  return names;
}

void* enchantStandIn(std::string_view name) {
  for (const auto& standIn : kStandIns)
    if (name == standIn.name) return standIn.address;
  return nullptr;
}

std::optional<std::string> answerEnchantCallsOf(std::string_view library) {
  auto slots = importSlots(library, "enchant_");
  if (!slots) return std::string(library) + "'s calls of enchant cannot be read";
  std::vector<std::string> imports;
  for (const auto& slot : *slots) imports.push_back(slot.name);
  if (auto gap = standInGap(library, imports, enchantStandInNames())) return gap;
  std::vector<std::pair<void**, void*>> writes;
  for (const auto& slot : *slots) writes.push_back({slot.slot, enchantStandIn(slot.name)});
  if (!writeSlots(writes))
    return std::string(library) + "'s calls of enchant could not be pointed at the stand-ins";
  return std::nullopt;
}

std::optional<std::string> answerWebKitsEnchantCalls() {
  return answerEnchantCallsOf("libwebkitgtk-6.0.so");
}

}  // namespace nurisol::gtk
