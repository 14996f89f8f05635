/*
 * Plays scripts of input events against a PreeditEcho, which must tell a commit that repeats text
 * the page already took from one that is real input. Order matters: the page taking the shown
 * preedit starts the wait for an echo, and a key or another non-empty preedit ends it. Clearing
 * the preedit does not end it, because the clearing can come just before the repeated commit.
 */
#include "platform/preedit_echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nurisol {
namespace {

// One step of what the input method and the engine do, and whether a commit gets through.
struct Step {
  // Only kPreedit and kCommit use the text; the other steps are written as a kind alone.
  enum Kind { kPreedit, kPageTook, kKey, kCommit } kind = kKey;
  std::string text{};
  bool passes = true;  // for kCommit: reaches the page
};

void run(const std::vector<Step>& steps, const char* name) {
  // Each story gets its own object, so a wait left open by one cannot affect the next.
  PreeditEcho echo;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& s = steps[i];
    switch (s.kind) {
      case Step::kPreedit:
        echo.preeditShown(s.text);
        break;
      case Step::kPageTook:
        echo.pageTookPreedit();
        break;
      case Step::kKey:
        echo.keyPressed();
        break;
      case Step::kCommit:
        // isEcho says whether to drop the commit while passes says whether it gets through, hence
        // the negation.
        EXPECT_EQ(!echo.isEcho(s.text), s.passes) << name << " step " << i;
    }
  }
}

TEST(PreeditEchoTest, OnlyTheRepeatOfWhatThePageTookIsDropped) {
  using S = Step;
  // The second and last stories differ only in kPageTook: with it the commit of the cleared
  // syllable is dropped, without it the same commit must pass or the text would be lost.
  const std::vector<std::pair<const char*, std::vector<Step>>> cases = {
      {"typing commits every syllable",
       {{S::kKey},
        {S::kPreedit, "한"},
        {S::kKey},
        {S::kPreedit, ""},
        {S::kCommit, "한"},
        {S::kPreedit, "ㄱ"}}},
      {"ibus commits the preedit again on the reset after the page took it",
       {{S::kPreedit, "녕"}, {S::kPageTook}, {S::kPreedit, ""}, {S::kCommit, "녕", false}}},
      {"the echo is dropped once; the same syllable typed again counts",
       {{S::kPreedit, "녕"},
        {S::kPageTook},
        {S::kCommit, "녕", false},
        {S::kKey},
        {S::kPreedit, "녕"},
        {S::kPreedit, ""},
        {S::kCommit, "녕"}}},
      {"a commit that differs from the preedit is real input",
       {{S::kPreedit, "녕"}, {S::kPageTook}, {S::kCommit, "녕하"}}},
      {"a key after the reset ends the wait for an echo",
       {{S::kPreedit, "녕"}, {S::kPageTook}, {S::kKey}, {S::kCommit, "녕"}}},
      {"a new preedit after the reset ends it too",
       {{S::kPreedit, "녕"}, {S::kPageTook}, {S::kPreedit, "ㅎ"}, {S::kCommit, "녕"}}},
      {"a reset with no preedit expects nothing",
       {{S::kPreedit, ""}, {S::kPageTook}, {S::kCommit, ""}, {S::kCommit, "a"}}},
      {"without a reset, a commit on focus-out is the only copy",
       {{S::kPreedit, "녕"}, {S::kPreedit, ""}, {S::kCommit, "녕"}}},
  };
  for (const auto& [name, steps] : cases) run(steps, name);
}

}  // namespace
}  // namespace nurisol
