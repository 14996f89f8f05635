// The enchant stand-ins in a process with the real WebKit and enchant: WebKit's calls, and only
// WebKit's, reach them; a library that calls a function without a stand-in is left as it is.
#include "platform/gtk/webkit_enchant.h"

#include <dlfcn.h>
#include <enchant.h>
#include <gtest/gtest.h>
#include <webkit/webkit.h>

#include <set>
#include <string>
#include <vector>

#include "platform/gtk/import_slots.h"

namespace nurisol::gtk {
namespace {

std::set<std::string> names(const std::vector<ImportSlot>& slots) {
  std::set<std::string> out;
  for (const auto& slot : slots) out.insert(slot.name);
  return out;
}

// The file of the loaded library that holds `address`.
std::string libraryHolding(void* address) {
  Dl_info info{};
  return dladdr(address, &info) && info.dli_fname ? info.dli_fname : "";
}

bool isStandIn(void* address) {
  for (const auto& name : enchantStandInNames())
    if (enchantStandIn(name) == address) return true;
  return false;
}

void* openImporter(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  EXPECT_NE(library, nullptr) << dlerror();
  return library;
}

TEST(EnchantStandInsTest, WebKitsCallsReachTheStandInsAndEnchantKeepsItsOwn) {
  // WebKit is in the process, as in the app.
  RecordProperty("webkit", std::to_string(webkit_get_major_version()) + "." +
                               std::to_string(webkit_get_minor_version()));
  auto before = importSlots("libwebkitgtk-6.0.so", "enchant_");
  ASSERT_TRUE(before.has_value());
  auto standIns = enchantStandInNames();
  EXPECT_EQ(names(*before), std::set<std::string>(standIns.begin(), standIns.end()))
      << "WebKit's enchant calls differ from enchant_stand_ins.def";
  for (const auto& slot : *before)  // positive control: enchant's own, until pointed elsewhere
    EXPECT_NE(libraryHolding(*slot.slot).find("libenchant-2.so"), std::string::npos) << slot.name;

  EXPECT_EQ(answerWebKitsEnchantCalls(), std::nullopt);
  auto after = importSlots("libwebkitgtk-6.0.so", "enchant_");
  ASSERT_TRUE(after.has_value());
  for (const auto& slot : *after) EXPECT_EQ(*slot.slot, enchantStandIn(slot.name)) << slot.name;

  // Enchant's calls of its own functions stay within it (Debian 13's calls enchant_dict_check
  // itself), and no lookup by name finds a stand-in.
  auto own = importSlots("libenchant-2.so", "enchant_");
  ASSERT_TRUE(own.has_value());
  for (const auto& slot : *own) {
    EXPECT_FALSE(isStandIn(*slot.slot)) << slot.name;
    EXPECT_NE(libraryHolding(*slot.slot).find("libenchant-2.so"), std::string::npos) << slot.name;
  }
  for (const auto& name : standIns)
    EXPECT_NE(libraryHolding(dlsym(RTLD_DEFAULT, name.c_str())).find("libenchant-2.so"),
              std::string::npos)
        << name;
}

TEST(EnchantStandInsTest, ALibraryCallingAFunctionWithoutAStandInIsLeftAsItIs) {
  void* library = openImporter(NURISOL_ENCHANT_IMPORTER_MORE);
  auto before = importSlots("libnurisol-enchant-importer-more.so", "enchant_");
  ASSERT_TRUE(before.has_value());
  EXPECT_EQ(names(*before), (std::set<std::string>{"enchant_dict_check",
                                                   "enchant_dict_get_extra_word_characters"}));
  auto why = answerEnchantCallsOf("libnurisol-enchant-importer-more.so");
  ASSERT_TRUE(why.has_value());
  EXPECT_NE(why->find("calls enchant_dict_get_extra_word_characters, which the app has no "
                      "stand-in for"),
            std::string::npos)
      << *why;
  for (const auto& slot : *before) {
    EXPECT_FALSE(isStandIn(*slot.slot)) << slot.name;  // none of them, the covered one neither
    EXPECT_NE(libraryHolding(*slot.slot).find("libenchant-2.so"), std::string::npos);
  }
  dlclose(library);
}

TEST(EnchantStandInsTest, ALibraryCallingOnlyStoodInFunctionsReachesTheStandIns) {
  void* library = openImporter(NURISOL_ENCHANT_IMPORTER);
  auto check =
      reinterpret_cast<int (*)(EnchantDict*, const char*)>(dlsym(library, "importer_check"));
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(answerEnchantCallsOf("libnurisol-enchant-importer.so"), std::nullopt);
  auto slots = importSlots("libnurisol-enchant-importer.so", "enchant_");
  ASSERT_TRUE(slots.has_value());
  ASSERT_EQ(slots->size(), 1u);
  EXPECT_EQ(*slots->front().slot, enchantStandIn("enchant_dict_check"));
  // No dictionaries serve in this process: the stand-in answers "correct", where enchant's own
  // would complain of the null dictionary.
  EXPECT_EQ(check(nullptr, "speling"), 0);
  EXPECT_EQ(answerEnchantCallsOf("libnot-loaded.so"),
            "libnot-loaded.so's calls of enchant cannot be read");
  dlclose(library);
}

}  // namespace
}  // namespace nurisol::gtk
