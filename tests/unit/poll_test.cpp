/*
 * Covers the way from a server's answer to what the user is told. The body is decoded under a
 * depth limit, its fields are read leniently, and planAnswer combines them with the last stored id
 * into calls, messages, read marks and perhaps a new last id. Small functions beside it build the
 * address, class the outcome and choose the pause before asking again. NotifiedIds tells new
 * messages from repeats and edits; it keeps state between calls, so the order of its steps
 * matters.
 */
#include "delivery/poll.h"

#include <gtest/gtest.h>

#include <string_view>

#include "delivery/notified_ids.h"

namespace nurisol {
namespace {

std::vector<int64_t> ids(const std::vector<Json>& records) {
  std::vector<int64_t> out;
  // A record without a readable id shows up as -999, so it fails the comparison visibly instead of
  // vanishing from the list.
  for (const auto& r : records) out.push_back(readInt(r, "id").value_or(-999));
  return out;
}

TEST(LooseJsonTest, NumbersStringsAndObjectArraysReadLeniently) {
  // Fractions are cut toward zero, so -7.9 gives -7 and not -8, and booleans read as 1 and 0. Text
  // is never parsed as a number: "5" gives nothing.
  Json o = Json::parse(R"({"i":42,"neg":-3,"f":7.9,"nf":-7.9,"t":true,"f0":false,"s":"5",
                           "big":1e30,"small":-1e30,"u":18446744073709551615,"n":null,
                           "objs":[{},{"a":1}],"mixed":[{},1],"empty":[],"str":"x"})");
  EXPECT_EQ(readInt(o, "i"), 42);
  EXPECT_EQ(readInt(o, "neg"), -3);
  EXPECT_EQ(readInt(o, "f"), 7);
  EXPECT_EQ(readInt(o, "nf"), -7);
  EXPECT_EQ(readInt(o, "t"), 1);
  EXPECT_EQ(readInt(o, "f0"), 0);
  EXPECT_EQ(readInt(o, "s"), std::nullopt);
  // Casting a double this large to int64_t is undefined in C++, so the value has to be limited to
  // the range before any cast.
  EXPECT_EQ(readInt(o, "big"), INT64_MAX);
  EXPECT_EQ(readInt(o, "small"), INT64_MIN);
  EXPECT_EQ(readInt(o, "u"), INT64_MAX);
  EXPECT_EQ(readInt(o, "n"), std::nullopt);
  EXPECT_EQ(readInt(o, "missing"), std::nullopt);
  EXPECT_EQ(readString(o, "str"), "x");
  EXPECT_EQ(readString(o, "i"), std::nullopt);
  EXPECT_EQ(readObjects(o, "objs").size(), 2u);
  // One element that is not an object empties the whole result; the valid one beside it is not
  // kept.
  EXPECT_TRUE(readObjects(o, "mixed").empty());
  EXPECT_TRUE(readObjects(o, "empty").empty());
  EXPECT_TRUE(readObjects(o, "str").empty());
  EXPECT_TRUE(readObjects(Json::array(), "objs").empty());  // not an object at all
}

TEST(LooseJsonTest, OnlyObjectBodiesDecode) {
  EXPECT_TRUE(decodeObject(R"({"max":1})").has_value());
  // Several of these are valid JSON but hold no fields to read, and a body cut off midway must not
  // give a partial object.
  for (const char* body : {"", "[]", "[{}]", "42", "\"x\"", "null", "{\"max\": 12", "<html>"})
    EXPECT_FALSE(decodeObject(body).has_value()) << body;
}

// For example, nested(2, "[", "7", "]") gives [[7]].
std::string nested(int depth, const char* open, const char* inner, const char* close) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += open;
  text += inner;
  for (int i = 0; i < depth; ++i) text += close;
  return text;
}

// Copying, comparing or printing a value recurses once per level: a hostile answer nested
// 100,000 deep must be turned away while decoding, wherever the nesting hides.
TEST(LooseJsonTest, DeepNestingIsRejectedWherever) {
  const int deep = 100'000;
  // Apart from the text that is cut off, these are well-formed JSON, so depth alone is the reason
  // to refuse them.
  const std::pair<std::string, const char*> tooDeep[] = {
      {R"({"max":5,"msgs":[{"id":5,"text":)" + nested(deep, "[", "", "]") + "}]}",
       "arrays in a message"},
      {R"({"calls":[{"id":1,"x":)" + nested(deep, R"({"a":)", "1", "}") + "}]}",
       "objects in a call"},
      {R"({"rd":)" + nested(deep, "[", "1", "]") + "}", "arrays under a read mark"},
      {R"({"a":)" + nested(deep, R"([{"b":)", "0", "}]") + "}", "arrays and objects by turns"},
      {nested(deep, R"({"a":)", "{}", "}"), "objects from the top"},
      {R"({"max":5,"msgs":)" + nested(deep, "[", "", "]"), "cut off as well"},
      // The first level past the limit: the top object is level 1.
      {R"({"x":)" + nested(kMaxJsonDepth, "[", "", "]") + "}", "one level too many"},
  };
  for (const auto& [text, what] : tooDeep) {
    EXPECT_FALSE(decodeObject(text).has_value()) << what;
    EXPECT_FALSE(decodeJson(text).has_value()) << what;
  }
  // decodeJson accepts an array at the top, so nesting without an object around it is checked
  // separately.
  EXPECT_FALSE(decodeJson(nested(deep, "[", "", "]")).has_value());

  // Up to the limit, values decode whole.
  auto deepest = decodeObject(R"({"x":)" + nested(kMaxJsonDepth - 1, "[", "7", "]") + "}");
  // One object and kMaxJsonDepth - 1 arrays make exactly the limit. Without a value here, the
  // dereference below would be undefined.
  ASSERT_TRUE(deepest.has_value());
  const Json* inner = &(*deepest)["x"];
  // Steps down one array at a time to the 7 at the bottom, which shows that no level was lost.
  for (int i = 0; i < kMaxJsonDepth - 1; ++i) inner = &(*inner)[0];
  EXPECT_EQ(*inner, 7);
  EXPECT_EQ(decodeJson("[1,[2]]"), Json::parse("[1,[2]]"));
  EXPECT_FALSE(decodeJson("[1,").has_value());
}

TEST(LooseJsonTest, TakenRecordsLeaveAnEmptyArrayBehind) {
  Json o = Json::parse(R"({"objs":[{"a":1},{"b":[2]}],"mixed":[{},1],"s":"x"})");
  // Taking changes o, so the state checked below depends on this call. A failed take must leave
  // the value alone, and looking for a missing key must not create it.
  auto taken = takeObjects(o, "objs");
  EXPECT_EQ(Json(taken), Json::parse(R"([{"a":1},{"b":[2]}])"));
  EXPECT_EQ(o["objs"], Json::array());
  EXPECT_TRUE(takeObjects(o, "mixed").empty());
  EXPECT_EQ(o["mixed"].size(), 2u);  // not all objects: left alone
  EXPECT_TRUE(takeObjects(o, "s").empty());
  EXPECT_TRUE(takeObjects(o, "missing").empty());
  EXPECT_FALSE(o.contains("missing"));
}

TEST(PollTest, AddressCarriesLastAndCseen) {
  // The second number is the last id and the third is cseen, whose sign is kept.
  EXPECT_EQ(pollAddress("https://h/talk/api.php", 0, 0),
            "https://h/talk/api.php?a=wait&after=0&cseen=0");
  EXPECT_EQ(pollAddress("https://h/talk/api.php", 1234, -5),
            "https://h/talk/api.php?a=wait&after=1234&cseen=-5");
}

TEST(PollTest, AnswerPlans) {
  // An empty newLast means the stored id stays as it is. Each read mark pairs a room with an id,
  // where 0 stands for the whole room.
  struct Case {
    const char* name;
    const char* answer;
    int64_t last;
    std::vector<int64_t> calls, messages;
    std::optional<int64_t> newLast;
    std::vector<std::pair<std::string, int64_t>> reads;
  };
  // On a fresh install with max 50, call 3 still rings while messages 49 and 50 are held back, and
  // last moves to 50 so they are not fetched as new later. When call 7 names msg 21, message 21 is
  // left out and only 20 is announced, yet last still moves to 21. A call without msg likewise
  // hides a message without an id, as the two missing values match.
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
    // max is read more strictly than readInt reads: that would turn 15.8 into 15 and 1e19 into
    // INT64_MAX, and no later max could ever exceed the latter once stored. A double cannot hold
    // 2^53 + 1 and would give 9007199254740992, so an integer max must not pass through one.
    AnswerPlan plan = planAnswer(Json::parse(c.answer), c.last);
    EXPECT_EQ(ids(plan.calls), c.calls) << c.name;
    EXPECT_EQ(ids(plan.messages), c.messages) << c.name;
    EXPECT_EQ(plan.newLast, c.newLast) << c.name;
    EXPECT_EQ(plan.readMarks, c.reads) << c.name;
  }
}

TEST(PollTest, AnAnswerBringsNothingWhenItAsksForNothing) {
  // All rows are planned with a last id of 10, so a max of 10 or 9 brings nothing and 11 does.
  // 1e19 counts as nothing because it is not stored.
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
  // 401 decides by itself whatever the flag says, while 200 counts as delivered only when the flag
  // is true.
  EXPECT_EQ(classify(200, true), PassOutcome::Delivered);
  EXPECT_EQ(classify(401, false), PassOutcome::NotLoggedIn);
  EXPECT_EQ(classify(401, true), PassOutcome::NotLoggedIn);
  EXPECT_EQ(classify(200, false), PassOutcome::Failed);
  EXPECT_EQ(classify(500, true), PassOutcome::Failed);
  EXPECT_EQ(classify(0, false), PassOutcome::Failed);

  std::vector<int64_t> pauses;
  // The pause grows by 3 with each failure and stops at 60: 19 failures give 57, 20 give 60 and 21
  // still give 60.
  for (int failures = 1; failures <= 21; ++failures) pauses.push_back(backoff(failures).count());
  EXPECT_EQ(pauses, (std::vector<int64_t>{3,  6,  9,  12, 15, 18, 21, 24, 27, 30, 33,
                                          36, 39, 42, 45, 48, 51, 54, 57, 60, 60}));
  EXPECT_EQ(backoff(1000000).count(), 60);
}

// A server that answers at once every time is asked at most once a second, news or not.
TEST(PollTest, QuickAnswersWaitOutTheRestOfTheSecond) {
  using namespace std::chrono_literals;
  struct Case {
    std::chrono::steady_clock::duration took;
    bool nothing;
    std::chrono::milliseconds pause;
  };
  // With news, the pause is what is left of the second: 400 ms taken leaves 600. The remainder is
  // rounded up, so 999.5 ms gives 1 ms and not 0, which would ask again too early. With nothing
  // new, an answer inside the second costs a full second more. A negative duration is treated as
  // zero, so the pause never exceeds 1000 ms.
  const Case cases[] = {
      {0ms, false, 1000ms}, {400ms, false, 600ms}, {999ms, false, 1ms},   {999'500us, false, 1ms},
      {1ms, false, 999ms},  {1000ms, false, 0ms},  {25s, false, 0ms},     {-3s, false, 1000ms},
      {0ms, true, 1000ms},  {400ms, true, 1000ms}, {999ms, true, 1000ms}, {1000ms, true, 0ms},
      {25s, true, 0ms},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pauseAfterAnswer(c.took, c.nothing), c.pause)
        << std::chrono::duration_cast<std::chrono::microseconds>(c.took).count() << " us, "
        << (c.nothing ? "nothing" : "news");
}

TEST(NotifiedIdsTest, EachIdIsNewOnceAndForgottenIdsStayCoveredByTheFloor) {
  // A cap of 3 makes forgetting start at the fourth id. The lowest id goes first, not the oldest:
  // 11 came in before -4, but -4 is dropped.
  NotifiedIds seen(3);
  constexpr auto First = MessageSeen::First, Again = MessageSeen::Again;
  struct Step {
    int64_t id;
    MessageSeen seen;
  };
  // Near the end, 14 pushes out 11, which still answers Again because it has become the floor.
  const Step steps[] = {
      {11, First}, {11, Again}, {0, First},  {0, Again},  {-4, First}, {-4, Again},
      {12, First},  // four kept would be too many: -4 is forgotten and becomes the floor
      {-4, Again},  // at the floor
      {-9, Again},  // below it
      {0, Again},  {11, Again}, {12, Again}, {13, First},  // 0 becomes the floor
      {0, Again},  {5, First},  // above the floor and never seen, but the lowest kept:
      {5, Again},               // it goes at once and becomes the floor
      {6, First},  {6, Again},  {14, First}, {13, Again}, {14, Again}, {11, Again},
  };
  // The text is the same at each step, so the id alone decides the answer.
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(seen.see(steps[i].id, "같은 말"), steps[i].seen)
        << "step " << i << ": " << steps[i].id;
}

// Past the cap, ids already seen stay seen, forgotten ones included.
TEST(NotifiedIdsTest, PastTheCapNoIdIsNewTwice) {
  NotifiedIds seen;
  // Going to three times the cap leaves most ids forgotten, so the floor has to answer for them.
  // The numbers below fit a cap of 10'000, which ends this loop at 30'000; with another cap they
  // must be chosen anew.
  for (int64_t id = 1; id <= 3 * static_cast<int64_t>(kNotifiedIdsKept); ++id)
    ASSERT_EQ(seen.see(id, "같은 말"), MessageSeen::First) << id;
  for (int64_t id : {int64_t{1}, int64_t{20'000}, int64_t{30'000}, int64_t{29'999}})
    EXPECT_EQ(seen.see(id, "같은 말"), MessageSeen::Again) << id;
  // The floor covers only what lies at or below it, so the next higher id is still new.
  EXPECT_EQ(seen.see(30'001, "같은 말"), MessageSeen::First);
}

// A message sent again with another text is an edit, each time its text changes; with the text
// it has, it is nothing. Each id keeps its own text, and one forgotten under the floor cannot
// be told: nothing.
TEST(NotifiedIdsTest, ATextChangeIsAnEditAndTheSameTextNothing) {
  using namespace std::string_view_literals;
  NotifiedIds seen(2);
  constexpr auto First = MessageSeen::First, Edited = MessageSeen::Edited,
                 Again = MessageSeen::Again;
  struct Step {
    int64_t id;
    std::string_view text;
    MessageSeen seen;
  };
  // The sv suffix matters for the text with a NUL: a plain literal turned into a string_view would
  // end at the NUL, and the step after it would then see the same text instead of an edit.
  const Step steps[] = {
      {11, "안녕", First},
      {11, "안녕", Again},
      {11, "안녕하세요", Edited},
      {11, "안녕하세요", Again},
      // Edited back, then emptied (an attachment alone).
      {11, "안녕", Edited},
      {11, "", Edited},
      {11, "", Again},
      // Another id with the same text is a message of its own; a NUL and what follows count.
      {12, "", First},
      {12, "a\0b"sv, Edited},
      {12, "a"sv, Edited},
      {11, "", Again},
      // Three kept would be too many: 11 is forgotten and becomes the floor.
      {13, "", First},
      {11, "다른 말", Again},
      {12, "a", Again},
  };
  for (size_t i = 0; i < std::size(steps); ++i)
    EXPECT_EQ(seen.see(steps[i].id, steps[i].text), steps[i].seen)
        << "step " << i << ": " << steps[i].id;
}

}  // namespace
}  // namespace nurisol
