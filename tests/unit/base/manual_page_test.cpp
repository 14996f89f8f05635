/*
 * Checks the manual page built from the command line option table, and the escaping that keeps
 * roff from reading text as markup. The page test builds its expected items with the same escaping
 * functions, so the second test pins their output with literals.
 */
#include "base/manual_page.h"

#include <gtest/gtest.h>

#include "base/command_line.h"

namespace nurisol {
namespace {

TEST(ManualPageTest, ListsEveryOptionOfTheTableWithItsLine) {
  std::string page = manualPage("1.2.3", "2026-12-17");
  // Searching backwards from position 0 can match only there, so this is a prefix check.
  EXPECT_EQ(page.rfind(".TH NURISOL 1 \"2026-12-17\" \"누리솔 1.2.3\"", 0), 0u) << page;
  for (const auto& option : kCommandLineOptions) {
    std::string value = option.argument ? std::string(" \\fI") + option.argument + "\\fR" : "";
    std::string item = ".B " + roffOption(std::string("--") + option.name) + value + "\n" +
                       roffText(option.description) + "\n";
    EXPECT_NE(page.find(item), std::string::npos) << option.name;
  }
  for (const char* section :
       {".SH NAME\nnurisol \\- ", ".SH OPTIONS", ".SH FILES", ".SH ENVIRONMENT", ".SH EXIT STATUS"})
    EXPECT_NE(page.find(section), std::string::npos) << section;
}

TEST(ManualPageTest, TextCannotBecomeARequest) {
  // A dot or apostrophe is a request only at the start of a line, so "mid.dle" stays as it is.
  const std::pair<const char*, const char*> cases[] = {
      {"plain 글", "plain 글"}, {".SH NAME", "\\&.SH NAME"}, {"'br", "\\&'br"},
      {"a\\fBb", "a\\efBb"},    {"mid.dle", "mid.dle"},      {"", ""},
  };
  for (const auto& [text, roff] : cases) EXPECT_EQ(roffText(text), roff) << text;
  EXPECT_EQ(roffOption("--gapplication-service"), "\\-\\-gapplication\\-service");
}

}  // namespace
}  // namespace nurisol
