/*
 * Checks how a URL splits: the host loses its user and port, and the path is percent-decoded.
 */
#include "base/url.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(UrlTest, Parts) {
  Url u = parseUrl("https://user@nurisol.kr:8443/a%20b?q=1#f");
  EXPECT_EQ(u.scheme, "https");
  EXPECT_EQ(u.host, "nurisol.kr");
  EXPECT_EQ(u.path, "/a b");
  // A missing host is nullopt, but a missing scheme is an empty string.
  EXPECT_EQ(parseUrl("mailto:x@y").host, std::nullopt);
  EXPECT_EQ(parseUrl("https://[::1]:8443/").host, "[::1]");
  EXPECT_EQ(parseUrl("/relative").scheme, "");
}

}  // namespace
}  // namespace nurisol
