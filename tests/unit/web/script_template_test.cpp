#include "web/script_template.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(ScriptTemplateTest, EveryPlaceholderTakesItsCodeAndNothingElseChanges) {
  EXPECT_EQ(fillScript("f(__A__, __A__, __B_2__)", {{"__A__", "1"}, {"__B_2__", "\"x\""}}),
            "f(1, 1, \"x\")");
  // Names of the page's own, and capitals inside another word, are no placeholders.
  const char* untouched = "window.__errs; __macMenuRun(__proto__); a__B__c; __B__c; _A_";
  EXPECT_EQ(fillScript(untouched, {}), untouched);
  // The code goes in as given: text from outside is the caller's to make a literal (jsString).
  EXPECT_EQ(fillScript("{ ver: '__V__' }", {{"__V__", "2.1"}}), "{ ver: '2.1' }");
  // What went in is not searched again.
  EXPECT_EQ(fillScript("__A__ __B__", {{"__A__", "__B__"}, {"__B__", "2"}}), "__B__ 2");
}

TEST(ScriptTemplateTest, APlaceholderAndItsValueMustMeet) {
  EXPECT_DEATH(fillScript("f(__A__, __B__)", {{"__A__", "1"}}),
               "script placeholder __B__ has no value");
  EXPECT_DEATH(fillScript("f(__A__)", {{"__A__", "1"}, {"__C__", "2"}}),
               "script placeholder __C__ is not in the script");
}

}  // namespace
}  // namespace nurisol
