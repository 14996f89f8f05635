#include "platform/gtk/spell_checking.h"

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

SpellChecking::SpellChecking(GtkApplication* app, MainQueue& queue, const fs::path& folder,
                             std::chrono::milliseconds releaseAfter,
                             const std::optional<std::string>& standInsMissing)
    : app(app),
      releaseAfter(releaseAfter),
      dictionaries(
          queue, {"ko_KR", "en_US"}, [hunspell = folder / "hunspell"] { prepareKorean(hunspell); },
          [this](const std::string& event) { reportDictionaries(event); }) {
  // A call WebKit makes that no stand-in answers would reach the system's enchant with the
  // app's objects: WebKit gets none, and checks nothing.
  if (standInsMissing) {
    g_warning("spelling is off for this run: %s", standInsMissing->c_str());
    webkit_web_context_set_spell_checking_enabled(webkit_web_context_get_default(), FALSE);
    return;
  }
  // Enchant finds `folder` through ENCHANT_CONFIG_DIR, which main sets before any thread runs;
  // setting it here would race the threads already running.
  if (g_strcmp0(g_getenv("ENCHANT_CONFIG_DIR"), folder.c_str()) != 0)
    g_critical("ENCHANT_CONFIG_DIR is not %s: spelling uses the system's folder", folder.c_str());
  dictionaries.serveWebKit();
  webkit_web_context_set_spell_checking_enabled(webkit_web_context_get_default(), TRUE);
  // What WebKit gets for them are the stand-ins, so this takes no time.
  std::vector<const char*> languages;
  for (const auto& tag : dictionaries.all()) languages.push_back(tag.c_str());
  languages.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(webkit_web_context_get_default(),
                                                  languages.data());
  addedHandler = g_signal_connect(app, "window-added", G_CALLBACK(onWindowAdded), this);
}

SpellChecking::~SpellChecking() {
  if (timer) g_source_remove(timer);
  if (addedHandler) g_signal_handler_disconnect(app, addedHandler);
  for (GList* w = gtk_application_get_windows(app); w; w = w->next) {
    g_signal_handlers_disconnect_by_data(w->data, this);
    GListModel* controllers = gtk_widget_observe_controllers(GTK_WIDGET(w->data));
    for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
      GObject* controller = G_OBJECT(g_list_model_get_item(controllers, i));
      g_signal_handlers_disconnect_by_data(controller, this);
      g_object_unref(controller);
    }
    g_object_unref(controllers);
  }
}

void SpellChecking::onWindowAdded(GtkApplication*, GtkWindow* window, gpointer self) {
  g_signal_connect(window, "notify::visible", G_CALLBACK(onVisibilityChanged), self);
  // Before the page sees the key: the first key of the first word starts the loading.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(onKey), self);
  gtk_widget_add_controller(GTK_WIDGET(window), keys);
  static_cast<SpellChecking*>(self)->follow();
}

void SpellChecking::onVisibilityChanged(GObject*, GParamSpec*, gpointer self) {
  static_cast<SpellChecking*>(self)->follow();
}

gboolean SpellChecking::onKey(GtkEventControllerKey*, guint, guint, GdkModifierType,
                              gpointer self) {
  static_cast<SpellChecking*>(self)->dictionaries.typed();
  return FALSE;
}

// The release waits while every window is hidden, and is off once one shows.
void SpellChecking::follow() {
  bool shown = false;
  for (GList* w = gtk_application_get_windows(app); w && !shown; w = w->next)
    shown = gtk_widget_get_visible(GTK_WIDGET(w->data));
  dictionaries.windowsShown(shown);
  if (shown && timer) {
    g_source_remove(timer);
    timer = 0;
  }
  if (!shown && !timer)
    timer = g_timeout_add(static_cast<guint>(releaseAfter.count()), onTimer, this);
}

gboolean SpellChecking::onTimer(gpointer self) {
  auto* me = static_cast<SpellChecking*>(self);
  me->timer = 0;
  me->dictionaries.hiddenLongEnough();
  return G_SOURCE_REMOVE;
}

void SpellChecking::reportDictionaries(const std::string& event) {
  if (!testHooks()) return;
  if (event == "released") return testReport("spell-languages released");
  // WebKit lists only the languages whose dictionaries are in memory.
  std::string got;
  if (const char* const* names =
          webkit_web_context_get_spell_checking_languages(webkit_web_context_get_default()))
    for (; *names; ++names) got += (got.empty() ? "" : ",") + std::string(*names);
  testReport("spell-languages " + got);
}

}  // namespace nurisol::gtk
