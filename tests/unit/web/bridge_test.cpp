#include "web/bridge.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <variant>

namespace nurisol {
namespace {

TEST(BridgeTest, OnlyWellFormedMessagesDoAnything) {
  auto read = [](const char* body) { return readBridgeMessage(body); };
  EXPECT_TRUE(std::holds_alternative<UpdateCheck>(read(R"({"op":"update"})")));
  // Counts are bounded to 0..1,000,000, so the app can always add one more.
  const std::pair<const char*, int64_t> badges[] = {
      {R"({"op":"badge","n":150})", 150},
      {R"({"op":"badge","n":2.9})", 2},
      {R"({"op":"badge","n":-4})", 0},
      {R"({"op":"badge"})", 0},
      {R"({"op":"badge","n":"5"})", 0},
      {R"({"op":"badge","n":1000000})", 1000000},
      {R"({"op":"badge","n":1000001})", 1000000},
      {R"({"op":"badge","n":9223372036854775807})", 1000000},
      {R"({"op":"badge","n":1e300})", 1000000},
      {R"({"op":"badge","n":-1e300})", 0},
  };
  for (const auto& [body, n] : badges) EXPECT_EQ(std::get<SetBadge>(read(body)).count, n) << body;
  EXPECT_EQ(std::get<SetPageMenus>(read(R"({"op":"menu","defs":[]})")).defs.size(), 0u);
  EXPECT_EQ(std::get<SetPageMenus>(read(R"({"op":"menu","defs":[{"t":"a"},{}]})")).defs.size(), 2u);
  for (const char* nothing : {R"("badge")", R"(["op","badge"])", "42", "null", R"({"op":"Badge"})",
                              R"({"op":5})", R"({"op":"menu"})", R"({"op":"menu","defs":{}})",
                              R"({"op":"menu","defs":[{},3]})", R"({"op":"rm -rf"})", "{}"})
    EXPECT_TRUE(std::holds_alternative<NoOp>(read(nothing))) << nothing;
}

// The relay hands over the page's text as it is: the app decodes it, and only JSON it can hold
// counts. Beside each message that does nothing, the same command that works.
TEST(BridgeTest, TextThatIsNotJsonOrNestsTooDeepDoesNothing) {
  auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
  auto badge = [](const std::string& extra) { return R"({"op":"badge","n":5,"x":)" + extra + "}"; };
  EXPECT_EQ(std::get<SetBadge>(readBridgeMessage(badge(nested(kMaxJsonDepth - 1)))).count, 5);
  EXPECT_TRUE(std::holds_alternative<NoOp>(readBridgeMessage(badge(nested(kMaxJsonDepth)))));
  EXPECT_TRUE(std::holds_alternative<NoOp>(readBridgeMessage(badge(nested(100000)))));
  EXPECT_EQ(std::get<SetBadge>(readBridgeMessage(R"( {"op":"badge","n":5} )")).count, 5);
  for (const char* broken : {"", " ", R"({op:"badge",n:5})", R"({'op':'badge','n':5})",
                             R"({"op":"badge","n":5})"
                             " x",
                             R"({"op":"badge","n":5)", R"({"op":"badge","n":5,})",
                             R"({"op":"badge","n":05})", "undefined", "[object Object]"})
    EXPECT_TRUE(std::holds_alternative<NoOp>(readBridgeMessage(broken))) << broken;
  // A NUL ends nothing: the text after it still makes the whole not JSON (the JSON reader
  // alone would stop at the NUL).
  EXPECT_TRUE(std::holds_alternative<NoOp>(
      readBridgeMessage(std::string(R"({"op":"update"})") + '\0' + "x")));
  EXPECT_TRUE(std::holds_alternative<UpdateCheck>(readBridgeMessage(R"({"op":"update"})")));
}

}  // namespace
}  // namespace nurisol
