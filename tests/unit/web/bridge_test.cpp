#include "web/bridge.h"

#include <gtest/gtest.h>

#include <utility>
#include <variant>

namespace nurisol {
namespace {

TEST(BridgeTest, OnlyWellFormedMessagesDoAnything) {
  auto read = [](const char* body) { return readBridgeMessage(Json::parse(body)); };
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

}  // namespace
}  // namespace nurisol
