/*
 * Pins the exact wording of the two self-test report lines: a missing result prints as nil, and an
 * empty error still leaves the separating space at the end.
 */
#include "app/selftest.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(SelftestTest, ReportLines) {
  EXPECT_EQ(selftestLine1({R"({"url":"https://x/talk/"})", ""}),
            R"(SELFTEST {"url":"https://x/talk/"} )");
  EXPECT_EQ(selftestLine1({std::nullopt, "ReferenceError: boom"}),
            "SELFTEST nil ReferenceError: boom");
  EXPECT_EQ(selftestLine2("nsess=1"), "SELFTEST cookie 있음");
  EXPECT_EQ(selftestLine2(""), "SELFTEST cookie 없음(로그인 전)");
}

}  // namespace
}  // namespace nurisol
