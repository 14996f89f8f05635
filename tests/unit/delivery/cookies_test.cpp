#include "delivery/cookies.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(CookieSelectionTest, DomainMatchingIsByLabelsNotCharacters) {
  struct Case {
    const char* domain;
    const char* host;
    bool matches;
  };
  const Case cases[] = {
      {"example.com", "example.com", true},        // the host itself
      {".example.com", "example.com", true},       // dot-leading form of the same domain
      {".example.com", "talk.example.com", true},  // parent domain
      {"example.com", "talk.example.com", true},   // parent domain without the dot
      {"example.com.", "example.com", true},       // trailing dot
      {"EXAMPLE.com", "example.COM", true},        // case-insensitive
      {"ample.com", "example.com", false},         // a character suffix is not a parent
      {".ample.com", "example.com", false},
      {"other.org", "example.com", false},         // unrelated site
      {"talk.example.com", "example.com", false},  // a subdomain's cookie
      {"com", "example.com", true},                // a parent is a parent
      {"", "example.com", false},
      {".", "example.com", false},
      {"localhost", "localhost", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(domainMatches(c.domain, c.host), c.matches) << c.domain << " vs " << c.host;
}

TEST(CookieSelectionTest, HeaderJoinsSelectedCookiesInStoreOrder) {
  std::vector<Cookie> store = {
      {"nsess", "abc123", ".example.com"},
      {"tracker", "zzz", "ads.other.org"},
      {"lang", "ko", "example.com"},
      {"evil", "1", "ample.com"},
  };
  EXPECT_EQ(cookieHeaderFor(store, "example.com"), "nsess=abc123; lang=ko");
  EXPECT_EQ(cookieHeaderFor(store, "nowhere.net"), "");
  EXPECT_EQ(cookieHeaderFor({}, "example.com"), "");
  // Names and values go in as stored.
  EXPECT_EQ(cookieHeaderFor({{"a b", "x=y;z", "example.com"}}, "example.com"), "a b=x=y;z");
}

TEST(CookieSelectionTest, NamelessCookiesGoAsTheirBareValue) {
  const std::pair<std::vector<Cookie>, const char*> cases[] = {
      {{{"", "token", "example.com"}}, "token"},
      {{{"nsess", "a", "example.com"}, {"", "token", "example.com"}}, "nsess=a; token"},
      {{{"", "token", "example.com"}, {"lang", "ko", "example.com"}}, "token; lang=ko"},
      {{{"", "", "example.com"}, {"lang", "ko", "example.com"}}, "lang=ko"},
      {{{"", "", "example.com"}}, ""},
      {{{"empty", "", "example.com"}}, "empty="},
  };
  for (const auto& [store, header] : cases)
    EXPECT_EQ(cookieHeaderFor(store, "example.com"), header);
}

}  // namespace
}  // namespace nurisol
