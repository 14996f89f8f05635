#include "platform/gtk/spell_dictionaries.h"

#include <glib.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace nurisol::gtk {
namespace {

std::atomic<SpellDictionaries*> serving{nullptr};

// Reading a dictionary is a long stretch of processor time: on a small machine it must not
// take turns with the threads that draw the window and handle keys as an equal.
void yieldToTheWindow() {
  pthread_setname_np(pthread_self(), "spelling");
  setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
}

std::string copy(std::string_view word) { return std::string(word); }

}  // namespace

// Dictionaries read by one broker of the system's enchant. Made and freed on the worker, used
// on the main thread in between: never two threads at once.
struct SpellDictionaries::Loaded {
  EnchantBroker* broker = nullptr;
  std::vector<std::pair<std::string, EnchantDict*>> dicts;

  void free() {
    for (auto& [tag, dict] : dicts) enchant_broker_free_dict(broker, dict);
    dicts.clear();
    if (broker) enchant_broker_free(broker);
    broker = nullptr;
  }
};

SpellDictionaries::SpellDictionaries(MainQueue& queue, std::vector<std::string> languages,
                                     std::function<void()> prepare, Report report)
    : queue(queue),
      languages(std::move(languages)),
      prepare(std::move(prepare)),
      report(std::move(report)) {
  requireMainThread(queue, "SpellDictionaries");
}

SpellDictionaries::~SpellDictionaries() {
  SpellDictionaries* self = this;
  serving.compare_exchange_strong(self, nullptr);
  worker.stop();
}

void SpellDictionaries::serveWebKit() {
  requireMainThread(queue, "SpellDictionaries::serveWebKit");
  if (!quitting) serving = this;
}

SpellDictionaries* SpellDictionaries::servingThisThread() {
  SpellDictionaries* current = serving.load();
  return current && std::this_thread::get_id() == current->mainThread ? current : nullptr;
}

void SpellDictionaries::typed() {
  requireMainThread(queue, "SpellDictionaries::typed");
  if (!quitting && lifetime.wanted(shown)) load();
}

void SpellDictionaries::windowsShown(bool isShown) {
  requireMainThread(queue, "SpellDictionaries::windowsShown");
  shown = isShown;
  if (shown) lifetime.windowShown();
}

void SpellDictionaries::hiddenLongEnough() {
  requireMainThread(queue, "SpellDictionaries::hiddenLongEnough");
  if (!quitting && lifetime.hiddenLongEnough()) release();
}

void SpellDictionaries::quit() {
  requireMainThread(queue, "SpellDictionaries::quit");
  quitting = true;
  SpellDictionaries* self = this;
  serving.compare_exchange_strong(self, nullptr);
  worker.stop();
}

// Languages without a dictionary are left out: their stand-ins keep counting words correct.
void SpellDictionaries::load() {
  auto loaded = std::make_shared<Loaded>();
  worker.post(
      [this, alive = std::weak_ptr<bool>(alive), loaded, tags = languages, prepare = prepare] {
        yieldToTheWindow();
        if (prepare) prepare();
        loaded->broker = enchant_broker_init();
        for (const auto& tag : tags)
          if (EnchantDict* dict = enchant_broker_request_dict(loaded->broker, tag.c_str()))
            loaded->dicts.emplace_back(tag, dict);
        queue.post([this, alive, loaded] {
          if (!alive.expired()) onLoaded(loaded);
        });
      });
}

void SpellDictionaries::onLoaded(std::shared_ptr<Loaded> loaded) {
  if (quitting) return;  // left as it is: the process ends
  dictionaries = std::move(loaded);
  bool releaseNow = lifetime.loaded();
  report("loaded");
  if (releaseNow) release();
}

// Freeing a dictionary of tens of thousands of entries is no quick job either; the pages the
// heap then holds free go back to the system. A load asked for meanwhile waits its turn.
void SpellDictionaries::release() {
  auto loaded = std::move(dictionaries);
  dictionaries.reset();
  worker.post([this, alive = std::weak_ptr<bool>(alive), loaded] {
    yieldToTheWindow();
    if (loaded) loaded->free();
    malloc_trim(0);
    queue.post([this, alive] {
      if (!alive.expired() && !quitting) report("released");
    });
  });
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
  return enchant_dict_check(dict, word.data(), static_cast<ssize_t>(word.size())) > 0;
}

std::vector<std::string> SpellDictionaries::suggestions(Language& language, std::string_view word) {
  requireMainThread(queue, "enchant_dict_suggest");
  std::vector<std::string> out;
  EnchantDict* dict = loadedFor(language);
  if (!dict || !dictionaryFits(language.tag, word)) return out;
  size_t count = 0;
  char** list = enchant_dict_suggest(dict, word.data(), static_cast<ssize_t>(word.size()), &count);
  for (size_t i = 0; list && i < count; ++i) out.emplace_back(list[i]);
  if (list) enchant_dict_free_string_list(dict, list);
  return out;
}

void SpellDictionaries::learn(Language& language, std::string_view word) {
  requireMainThread(queue, "enchant_dict_add");
  if (EnchantDict* dict = loadedFor(language))
    enchant_dict_add(dict, word.data(), static_cast<ssize_t>(word.size()));
}

void SpellDictionaries::ignore(Language& language, std::string_view word) {
  requireMainThread(queue, "enchant_dict_add_to_session");
  if (EnchantDict* dict = loadedFor(language))
    enchant_dict_add_to_session(dict, word.data(), static_cast<ssize_t>(word.size()));
}

// Only a dictionary in memory describes itself: WebKit then lists the languages it checks now.
void SpellDictionaries::describe(Language& language, EnchantDictDescribeFn describe, void* data) {
  requireMainThread(queue, "enchant_dict_describe");
  if (EnchantDict* dict = loadedFor(language)) enchant_dict_describe(dict, describe, data);
}

}  // namespace nurisol::gtk
