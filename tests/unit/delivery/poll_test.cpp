/*
 * Checks the decisions around one poll of the server, without a network or a clock. The address
 * carries the last id known, and planAnswer compares the parsed answer with that same id to sort
 * out calls, messages, read marks and a new last. bringsNothing tells whether such a plan is
 * empty, and pauseAfterAnswer takes a flag of that kind with the time the answer took. For passes
 * that fail, classify names the outcome and backoff gives a pause that grows with the number of
 * failures.
 */
#include "delivery/poll.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace nurisol {
namespace {

// A record without a readable id gives -999 instead of being skipped, so an unexpected one in a
// plan still fails the comparison.
std::vector<int64_t> ids(const std::vector<Json>& records) {
  std::vector<int64_t> out;
  for (const auto& r : records) out.push_back(readInt(r, "id").value_or(-999));
  return out;
}

// Both numbers go out as they are, a negative cseen with its sign.
TEST(PollTest, AddressCarriesLastAndCseen) {
  EXPECT_EQ(pollAddress("https://h/talk/api.php", 0, 0),
            "https://h/talk/api.php?a=wait&after=0&cseen=0");
  EXPECT_EQ(pollAddress("https://h/talk/api.php", 1234, -5),
            "https://h/talk/api.php?a=wait&after=1234&cseen=-5");
}

TEST(PollTest, AnswerPlans) {
  struct Case {
    const char* name;
    const char* answer;
    int64_t last;
    std::vector<int64_t> calls, messages;
    // Empty means the stored last stays as it is, which differs from storing the same number
    // again.
    std::optional<int64_t> newLast;
    std::vector<std::pair<std::string, int64_t>> reads;
  };
  // A last of zero or below is a fresh install: old messages are held back, but max is still taken
  // over, so the next poll starts from there. Otherwise max counts only if it is a whole number in
  // the signed 64-bit range and above last: with last 10, 15.0 is stored as 15, while 15.8, 10 and
  // 2^63 are not. A max that is refused does not stop the messages of the same answer.
  const Case cases[] = {
      {"fresh install: calls ring, messages are held, last catches up",
       R"({"max":50,"calls":[{"id":3}],"msgs":[{"id":49},{"id":50}]})",
       0,
       {3},
       {},
       50,
       {}},
      {"negative last counts as fresh", R"({"max":5,"msgs":[{"id":5}]})", -2, {}, {}, 5, {}},
      {"normal answer", R"({"max":12,"msgs":[{"id":11},{"id":12}]})", 10, {}, {11, 12}, 12, {}},
      {"no max leaves last", R"({"msgs":[{"id":11}]})", 10, {}, {11}, std::nullopt, {}},
      {"max below last is not stored", R"({"max":3})", 10, {}, {}, std::nullopt, {}},
      {"max equal to last is not stored", R"({"max":10})", 10, {}, {}, std::nullopt, {}},
      {"call's message left to the call alert",
       R"({"max":21,"calls":[{"id":7,"msg":21}],"msgs":[{"id":20},{"id":21}]})",
       10,
       {7},
       {20},
       21,
       {}},
      {"call without msg hides a message without id",
       R"({"max":22,"calls":[{"id":8}],"msgs":[{"text":"x"},{"id":22}]})",
       10,
       {8},
       {22},
       22,
       {}},
      {"one non-object message empties msgs, rest still done",
       R"({"max":30,"msgs":[{"id":29},7],"rd":{"family":29}})",
       10,
       {},
       {},
       30,
       {{"family", 29}}},
      {"read marks: non-number reads as whole room",
       R"({"rd":{"family":"x"}})",
       10,
       {},
       {},
       std::nullopt,
       {{"family", 0}}},
      {"wrong types everywhere take defaults",
       R"({"max":"99","calls":{"id":1},"msgs":"none","rd":[1,2]})",
       10,
       {},
       {},
       std::nullopt,
       {}},
      // A watermark must be an exact 64-bit id; ids of the service pass 2^53.
      {"a fractional max is not stored; a boolean id reads as 1",
       R"({"max":15.8,"msgs":[{"id":true}]})",
       10,
       {},
       {1},
       std::nullopt,
       {}},
      {"a whole max written as a fraction is stored", R"({"max":15.0})", 10, {}, {}, 15, {}},
      {"max beyond the 64-bit range is not stored, the rest is done",
       R"({"max":1e19,"msgs":[{"id":11}]})",
       10,
       {},
       {11},
       std::nullopt,
       {}},
      {"max of 2^53 + 1", R"({"max":9007199254740993})", 10, {}, {}, 9007199254740993, {}},
      {"max of 2^63 - 1", R"({"max":9223372036854775807})", 10, {}, {}, INT64_MAX, {}},
      {"max of 2^63", R"({"max":9223372036854775808})", 10, {}, {}, std::nullopt, {}},
      {"max beyond the range on a fresh install",
       R"({"max":18446744073709551615})",
       0,
       {},
       {},
       std::nullopt,
       {}},
      {"max as text is not a number", R"({"max":"12"})", 10, {}, {}, std::nullopt, {}},
      {"max below last is not stored", R"({"max":-5})", 10, {}, {}, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    AnswerPlan plan = planAnswer(Json::parse(c.answer), c.last);
    EXPECT_EQ(ids(plan.calls), c.calls) << c.name;
    EXPECT_EQ(ids(plan.messages), c.messages) << c.name;
    EXPECT_EQ(plan.newLast, c.newLast) << c.name;
    EXPECT_EQ(plan.readMarks, c.reads) << c.name;
  }
}

TEST(PollTest, AnAnswerBringsNothingWhenItAsksForNothing) {
  // Each answer is planned against a last of 10. A max of 9, 10 or 1e19 gives no new last and so
  // counts as nothing, while 11 alone is enough to count as news.
  const std::pair<const char*, bool> cases[] = {
      {"{}", true},
      {R"({"max":10})", true},
      {R"({"max":9})", true},
      {R"({"max":1e19})", true},
      {R"({"msgs":[],"calls":[],"rd":{}})", true},
      {R"({"max":11})", false},
      {R"({"msgs":[{"id":11}]})", false},
      {R"({"calls":[{"id":1}]})", false},
      {R"({"rd":{"family":3}})", false},
  };
  for (const auto& [answer, nothing] : cases)
    EXPECT_EQ(bringsNothing(planAnswer(Json::parse(answer), 10)), nothing) << answer;
}

TEST(PollTest, OutcomesAndBackoff) {
  // Delivered needs both the status 200 and a true second argument. A 401 means not logged in
  // whatever that argument is, and the other combinations tried here are failures.
  EXPECT_EQ(classify(200, true), PassOutcome::Delivered);
  EXPECT_EQ(classify(401, false), PassOutcome::NotLoggedIn);
  EXPECT_EQ(classify(401, true), PassOutcome::NotLoggedIn);
  EXPECT_EQ(classify(200, false), PassOutcome::Failed);
  EXPECT_EQ(classify(500, true), PassOutcome::Failed);
  EXPECT_EQ(classify(0, false), PassOutcome::Failed);

  std::vector<int64_t> pauses;
  for (int failures = 1; failures <= 21; ++failures) pauses.push_back(backoff(failures).count());
  // Three for each failure in a row, up to 60: the 20th reaches the cap, and the 21st would be 63
  // but stays there.
  EXPECT_EQ(pauses, (std::vector<int64_t>{3,  6,  9,  12, 15, 18, 21, 24, 27, 30, 33,
                                          36, 39, 42, 45, 48, 51, 54, 57, 60, 60}));
  EXPECT_EQ(backoff(1000000).count(), 60);
}

// A server that answers at once every time is asked at most once a second, news or not.
TEST(PollTest, QuickAnswersWaitOutTheRestOfTheSecond) {
  using namespace std::chrono_literals;
  struct Case {
    // Kept in the clock's own unit, so that a time between two whole milliseconds can be tested.
    Clock::duration took;
    bool nothing;
    std::chrono::milliseconds pause;
  };
  // With news, the pause is what remains of the second: 400 ms taken leaves 600. With nothing, an
  // answer that came within the second costs a full 1000 ms. From one second on there is no pause
  // either way. A remainder of half a millisecond is rounded up to 1 ms, since rounding down would
  // ask again too early, and a negative time does not stretch the pause past 1000 ms.
  const Case cases[] = {
      {0ms, false, 1000ms}, {400ms, false, 600ms}, {999ms, false, 1ms},   {999'500us, false, 1ms},
      {1ms, false, 999ms},  {1000ms, false, 0ms},  {25s, false, 0ms},     {-3s, false, 1000ms},
      {0ms, true, 1000ms},  {400ms, true, 1000ms}, {999ms, true, 1000ms}, {1000ms, true, 0ms},
      {25s, true, 0ms},
  };
  // Failures print the time in microseconds, because in milliseconds 999.5 would look the same as
  // 999.
  for (const auto& c : cases)
    EXPECT_EQ(pauseAfterAnswer(c.took, c.nothing), c.pause)
        << std::chrono::duration_cast<std::chrono::microseconds>(c.took).count() << " us, "
        << (c.nothing ? "nothing" : "news");
}

}  // namespace
}  // namespace nurisol
