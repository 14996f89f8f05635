#include "platform/gtk/spell_dictionaries.h"

#include <dlfcn.h>
#include <glib.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace nurisol::gtk {
namespace {

SpellDictionaries* instance = nullptr;

// The system enchant's own functions: the app's stand-ins of the same names come first in the
// process, so these are looked up in the library itself.
struct RealEnchant {
  decltype(&enchant_broker_init) brokerInit = nullptr;
  decltype(&enchant_broker_free) brokerFree = nullptr;
  decltype(&enchant_broker_request_dict) requestDict = nullptr;
  decltype(&enchant_broker_free_dict) freeDict = nullptr;
  decltype(&enchant_dict_check) check = nullptr;
  decltype(&enchant_dict_suggest) suggest = nullptr;
  decltype(&enchant_dict_free_string_list) freeStringList = nullptr;
  decltype(&enchant_dict_add) add = nullptr;
  decltype(&enchant_dict_add_to_session) addToSession = nullptr;
  decltype(&enchant_dict_describe) describe = nullptr;

  bool complete() const {
    return brokerInit && brokerFree && requestDict && freeDict && check && suggest &&
           freeStringList && add && addToSession && describe;
  }
};

template <class F>
void resolve(void* library, F& function, const char* name) {
  function = reinterpret_cast<F>(dlsym(library, name));
}

// Null when the library or one of its functions is missing: no spell checking then.
const RealEnchant* realEnchant() {
  static const RealEnchant* real = []() -> const RealEnchant* {
    void* library = dlopen("libenchant-2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    static RealEnchant e;
    resolve(library, e.brokerInit, "enchant_broker_init");
    resolve(library, e.brokerFree, "enchant_broker_free");
    resolve(library, e.requestDict, "enchant_broker_request_dict");
    resolve(library, e.freeDict, "enchant_broker_free_dict");
    resolve(library, e.check, "enchant_dict_check");
    resolve(library, e.suggest, "enchant_dict_suggest");
    resolve(library, e.freeStringList, "enchant_dict_free_string_list");
    resolve(library, e.add, "enchant_dict_add");
    resolve(library, e.addToSession, "enchant_dict_add_to_session");
    resolve(library, e.describe, "enchant_dict_describe");
    return e.complete() ? &e : nullptr;
  }();
  return real;
}

// Reading a dictionary is a long stretch of processor time: on a small machine it must not
// take turns with the threads that draw the window and handle keys as an equal.
void yieldToTheWindow() {
  pthread_setname_np(pthread_self(), "spelling");
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

std::string copy(std::string_view word) { return std::string(word); }

}  // namespace

// Dictionaries read by one broker of the system's enchant. Made and freed on a loading
// thread, used on the main thread in between: never two threads at once.
struct SpellDictionaries::Loaded {
  EnchantBroker* broker = nullptr;
  std::vector<std::pair<std::string, EnchantDict*>> dicts;

  void free(const RealEnchant& e) {
    for (auto& [tag, dict] : dicts) e.freeDict(broker, dict);
    dicts.clear();
    if (broker) e.brokerFree(broker);
    broker = nullptr;
  }
};

SpellDictionaries::SpellDictionaries(MainQueue& queue, Threads& threads,
                                     std::vector<std::string> languages,
                                     std::function<void()> prepare, Report report)
    : queue(queue),
      threads(threads),
      languages(std::move(languages)),
      prepare(std::move(prepare)),
      report(std::move(report)) {
  requireMainThread(queue, "SpellDictionaries");
  instance = this;
}

SpellDictionaries::~SpellDictionaries() {
  if (instance == this) instance = nullptr;
}

SpellDictionaries* SpellDictionaries::current() { return instance; }

void SpellDictionaries::typed() {
  requireMainThread(queue, "SpellDictionaries::typed");
  if (lifetime.wanted(shown)) load();
}

void SpellDictionaries::windowsShown(bool isShown) {
  requireMainThread(queue, "SpellDictionaries::windowsShown");
  shown = isShown;
  if (shown) lifetime.windowShown();
}

void SpellDictionaries::hiddenLongEnough() {
  requireMainThread(queue, "SpellDictionaries::hiddenLongEnough");
  if (lifetime.hiddenLongEnough()) release();
}

// Languages without a dictionary are left out: their stand-ins keep counting words correct.
void SpellDictionaries::load() {
  auto loaded = std::make_shared<Loaded>();
  const RealEnchant* e = realEnchant();
  if (!e) g_warning("spelling: the system's enchant library is missing or incomplete");
  workThenReply<std::shared_ptr<Loaded>>(
      threads, queue,
      [e, loaded, tags = languages, prepare = prepare] {
        yieldToTheWindow();
        if (!e) return loaded;
        if (prepare) prepare();
        loaded->broker = e->brokerInit();
        for (const auto& tag : tags)
          if (EnchantDict* dict = e->requestDict(loaded->broker, tag.c_str()))
            loaded->dicts.emplace_back(tag, dict);
        return loaded;
      },
      [this](std::shared_ptr<Loaded> done) { onLoaded(std::move(done)); });
}

void SpellDictionaries::onLoaded(std::shared_ptr<Loaded> loaded) {
  dictionaries = std::move(loaded);
  bool releaseNow = lifetime.loaded();
  report("loaded");
  if (releaseNow) release();
}

// Freeing a dictionary of tens of thousands of entries is no quick job either; the pages the
// heap then holds free go back to the system.
void SpellDictionaries::release() {
  auto loaded = std::move(dictionaries);
  dictionaries.reset();
  const RealEnchant* e = realEnchant();
  workThenReply<bool>(
      threads, queue,
      [e, loaded] {
        yieldToTheWindow();
        if (loaded && e) loaded->free(*e);
        malloc_trim(0);
        return true;
      },
      [this](bool) { report("released"); });
}

bool SpellDictionaries::exists(std::string_view tag) const {
  return std::find(languages.begin(), languages.end(), tag) != languages.end();
}

SpellDictionaries::Language* SpellDictionaries::request(std::string_view tag) {
  requireMainThread(queue, "enchant_broker_request_dict");
  if (!exists(tag)) return nullptr;
  for (auto& standIn : standIns)
    if (standIn->tag == tag) return standIn.get();
  standIns.push_back(std::make_unique<Language>(Language{copy(tag)}));
  return standIns.back().get();
}

EnchantDict* SpellDictionaries::loadedFor(const Language& language) const {
  if (!dictionaries) return nullptr;
  for (auto& [tag, dict] : dictionaries->dicts)
    if (tag == language.tag) return dict;
  return nullptr;
}

bool SpellDictionaries::misspelt(Language& language, std::string_view word) {
  requireMainThread(queue, "enchant_dict_check");
  // The engine asks as the user types: the first word is as good a sign as a key.
  typed();
  EnchantDict* dict = loadedFor(language);
  if (!dict) return false;
  std::vector<std::string> loaded;
  for (const auto& entry : dictionaries->dicts) loaded.push_back(entry.first);
  switch (spellAnswer(language.tag, word, loaded)) {
    case SpellAnswer::Correct:
      return false;
    case SpellAnswer::Misspelt:
      return true;
    case SpellAnswer::AskDictionary:
      break;
  }
  return realEnchant()->check(dict, word.data(), static_cast<ssize_t>(word.size())) > 0;
}

std::vector<std::string> SpellDictionaries::suggestions(Language& language, std::string_view word) {
  requireMainThread(queue, "enchant_dict_suggest");
  std::vector<std::string> out;
  EnchantDict* dict = loadedFor(language);
  if (!dict || !dictionaryFits(language.tag, word)) return out;
  const RealEnchant& e = *realEnchant();
  size_t count = 0;
  char** list = e.suggest(dict, word.data(), static_cast<ssize_t>(word.size()), &count);
  for (size_t i = 0; list && i < count; ++i) out.emplace_back(list[i]);
  if (list) e.freeStringList(dict, list);
  return out;
}

void SpellDictionaries::learn(Language& language, std::string_view word) {
  requireMainThread(queue, "enchant_dict_add");
  if (EnchantDict* dict = loadedFor(language))
    realEnchant()->add(dict, word.data(), static_cast<ssize_t>(word.size()));
}

void SpellDictionaries::ignore(Language& language, std::string_view word) {
  requireMainThread(queue, "enchant_dict_add_to_session");
  if (EnchantDict* dict = loadedFor(language))
    realEnchant()->addToSession(dict, word.data(), static_cast<ssize_t>(word.size()));
}

// Only a dictionary in memory describes itself: WebKit then lists the languages it checks now.
void SpellDictionaries::describe(Language& language, EnchantDictDescribeFn describe, void* data) {
  requireMainThread(queue, "enchant_dict_describe");
  if (EnchantDict* dict = loadedFor(language)) realEnchant()->describe(dict, describe, data);
}

}  // namespace nurisol::gtk
