/*
 * Checks the lenient readers for JSON values and the stricter decoding of raw text. Decoding
 * yields a whole value or nothing; the readers then look up a key and answer nullopt or an empty
 * list when the type does not fit. Taking records differs from reading them in that it also
 * changes the value it is given. The tests share no state, and the depth test builds its input
 * with `nested`.
 */
#include "base/loose_json.h"

#include <gtest/gtest.h>

#include <string>

namespace nurisol {
namespace {

TEST(LooseJsonTest, NumbersStringsAndObjectArraysReadLeniently) {
  Json o = Json::parse(R"({"i":42,"neg":-3,"f":7.9,"nf":-7.9,"t":true,"f0":false,"s":"5",
                           "big":1e30,"small":-1e30,"u":18446744073709551615,"n":null,
                           "objs":[{},{"a":1}],"mixed":[{},1],"empty":[],"str":"x"})");
  EXPECT_EQ(readInt(o, "i"), 42);
  EXPECT_EQ(readInt(o, "neg"), -3);
  // Fractions are cut toward zero, not rounded down: -7.9 gives -7, where a floor would give -8.
  EXPECT_EQ(readInt(o, "f"), 7);
  EXPECT_EQ(readInt(o, "nf"), -7);
  EXPECT_EQ(readInt(o, "t"), 1);
  EXPECT_EQ(readInt(o, "f0"), 0);
  EXPECT_EQ(readInt(o, "s"), std::nullopt);
  // Numbers outside the 64-bit range stop at its nearest end instead of wrapping: "u" is 2^64 - 1,
  // which a plain cast would turn into -1.
  EXPECT_EQ(readInt(o, "big"), INT64_MAX);
  EXPECT_EQ(readInt(o, "small"), INT64_MIN);
  EXPECT_EQ(readInt(o, "u"), INT64_MAX);
  EXPECT_EQ(readInt(o, "n"), std::nullopt);
  EXPECT_EQ(readInt(o, "missing"), std::nullopt);
  EXPECT_EQ(readString(o, "str"), "x");
  EXPECT_EQ(readString(o, "i"), std::nullopt);
  EXPECT_EQ(readObjects(o, "objs").size(), 2u);
  // One element of another type empties the whole list; the {} next to the 1 is not picked out.
  EXPECT_TRUE(readObjects(o, "mixed").empty());
  EXPECT_TRUE(readObjects(o, "empty").empty());
  EXPECT_TRUE(readObjects(o, "str").empty());
  EXPECT_TRUE(readObjects(Json::array(), "objs").empty());  // not an object at all
}

TEST(LooseJsonTest, OnlyObjectBodiesDecode) {
  EXPECT_TRUE(decodeObject(R"({"max":1})").has_value());
  // Valid JSON of another type is refused just like broken or cut-off text.
  for (const char* body : {"", "[]", "[{}]", "42", "\"x\"", "null", "{\"max\": 12", "<html>"})
    EXPECT_FALSE(decodeObject(body).has_value()) << body;
}

// Repeats `open` and `close` around `inner`: nested(2, "[", "7", "]") gives [[7]]. An `open` such
// as [{"b": adds two levels each time.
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
  // Only decodeJson shows the limit here: decodeObject refuses an array at any depth.
  EXPECT_FALSE(decodeJson(nested(deep, "[", "", "]")).has_value());

  // Up to the limit, values decode whole.
  auto deepest = decodeObject(R"({"x":)" + nested(kMaxJsonDepth - 1, "[", "7", "]") + "}");
  // The object and its kMaxJsonDepth - 1 arrays make exactly kMaxJsonDepth levels. The assertion
  // ends the test on failure, since the next line dereferences the optional.
  ASSERT_TRUE(deepest.has_value());
  const Json* inner = &(*deepest)["x"];
  // Steps down by pointer, one array at a time, so no level is copied on the way to the 7.
  for (int i = 0; i < kMaxJsonDepth - 1; ++i) inner = &(*inner)[0];
  EXPECT_EQ(*inner, 7);
  // Unlike decodeObject, decodeJson accepts an array at the top.
  EXPECT_EQ(decodeJson("[1,[2]]"), Json::parse("[1,[2]]"));
  EXPECT_FALSE(decodeJson("[1,").has_value());
}

TEST(LooseJsonTest, TakenRecordsLeaveAnEmptyArrayBehind) {
  Json o = Json::parse(R"({"objs":[{"a":1},{"b":[2]}],"mixed":[{},1],"s":"x"})");
  auto taken = takeObjects(o, "objs");
  EXPECT_EQ(Json(taken), Json::parse(R"([{"a":1},{"b":[2]}])"));
  EXPECT_EQ(o["objs"], Json::array());
  EXPECT_TRUE(takeObjects(o, "mixed").empty());
  EXPECT_EQ(o["mixed"].size(), 2u);  // not all objects: left alone
  EXPECT_TRUE(takeObjects(o, "s").empty());
  EXPECT_TRUE(takeObjects(o, "missing").empty());
  // The lookup must not add the key, as operator[] on a mutable Json object would.
  EXPECT_FALSE(o.contains("missing"));
}

}  // namespace
}  // namespace nurisol
