// The spelling dictionaries in a process with the real WebKit and enchant: the stand-ins answer
// "correct" off the main thread; quitting waits for a load under way.
#include "platform/gtk/spell_dictionaries.h"

#include <enchant.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/gtk/glib_main_queue.h"
#include "platform/gtk/webkit_enchant.h"

namespace nurisol::gtk {
namespace {

struct Rig {
  GlibMainQueue queue;
  std::promise<void> prepareStarted;
  std::atomic<bool> prepareEnded{false};
  std::vector<std::string> reports;
  SpellDictionaries dictionaries{queue,
                                 {"xx_XX"},
                                 [this] {
                                   prepareStarted.set_value();
                                   // Long enough for quit() to be called meanwhile.
                                   std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                   prepareEnded = true;
                                 },
                                 [this](const std::string& event) { reports.push_back(event); }};
};

TEST(SpellDictionariesTest, CallsFromAnotherThreadAnswerCorrectAndTouchNothing) {
  Rig r;
  r.dictionaries.serveWebKit();
  auto request = reinterpret_cast<EnchantDict* (*)(EnchantBroker*, const char*)>(
      enchantStandIn("enchant_broker_request_dict"));
  auto check = reinterpret_cast<int (*)(EnchantDict*, const char*, ssize_t)>(
      enchantStandIn("enchant_dict_check"));
  EnchantDict* language = request(nullptr, "xx_XX");
  ASSERT_NE(language, nullptr);  // the main thread gets its stand-in
  std::thread([&] {
    EXPECT_EQ(request(nullptr, "xx_XX"), nullptr);
    EXPECT_EQ(check(language, "speling", -1), 0);
  }).join();
  r.dictionaries.quit();
  EXPECT_EQ(request(nullptr, "xx_XX"), nullptr);  // after quitting, nothing
}

TEST(SpellDictionariesTest, QuittingWaitsForALoadUnderWayAndFreesNothing) {
  Rig r;
  r.dictionaries.serveWebKit();
  r.dictionaries.windowsShown(true);
  r.dictionaries.typed();  // the load starts on the worker
  r.prepareStarted.get_future().wait();
  r.dictionaries.quit();
  EXPECT_TRUE(r.prepareEnded);  // quit returned only once the load was done
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(r.reports.empty());  // neither taken in nor let go
  r.dictionaries.typed();          // and no load after quitting
  EXPECT_EQ(SpellDictionaries::servingThisThread(), nullptr);
}

}  // namespace
}  // namespace nurisol::gtk
