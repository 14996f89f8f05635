#include "web/recent_links.h"

#include <gtest/gtest.h>

#include <string>

namespace nurisol {
namespace {

// Expired links go as new ones come, not only as links are taken; an address longer than a
// page's link is not kept at all.
TEST(RecentLinksTest, ExpiredLinksGoWhenRememberingAndLongOnesNeverCome) {
  RecentLinks links;
  auto t0 = Clock::now();
  for (int i = 0; i < 10; ++i) links.remember("https://x.org/" + std::to_string(i), t0);
  links.remember("https://x.org/late", t0 + std::chrono::seconds(1));
  EXPECT_EQ(links.kept(), 11u);
  links.remember("https://x.org/new", t0 + RecentLinks::kKeptFor);
  EXPECT_EQ(links.kept(), 2u);
  EXPECT_EQ(links.take("https://x.org/late", t0 + RecentLinks::kKeptFor), false);

  std::string longest = "https://x.org/" + std::string(RecentLinks::kLongestUrl - 14, 'a');
  ASSERT_EQ(longest.size(), RecentLinks::kLongestUrl);
  links.remember(longest + "a", t0 + RecentLinks::kKeptFor, true);
  EXPECT_EQ(links.take(longest + "a", t0 + RecentLinks::kKeptFor), std::nullopt);
  links.remember(longest, t0 + RecentLinks::kKeptFor, true);
  EXPECT_EQ(links.take(longest, t0 + RecentLinks::kKeptFor), true);
  RecentLinks roomy(1 << 20);  // the service's own page names whole data: files
  roomy.remember(longest + "a", t0);
  EXPECT_EQ(roomy.take(longest + "a", t0), false);
}

TEST(RecentLinksTest, ALinkIsTakenOnceWithinItsSecondsAndTheOldestMakeWay) {
  RecentLinks links;
  auto t0 = Clock::now();
  links.remember("https://x.org/a", t0, true);
  links.remember("https://x.org/b", t0);
  EXPECT_EQ(links.take("https://x.org/c", t0), std::nullopt);
  EXPECT_EQ(links.take("https://x.org/a", t0 + std::chrono::seconds(1)), true);
  EXPECT_EQ(links.take("https://x.org/a", t0 + std::chrono::seconds(1)), std::nullopt);
  EXPECT_EQ(links.take("https://x.org/b", t0 + RecentLinks::kKeptFor), std::nullopt);

  for (size_t i = 0; i <= RecentLinks::kMostKept; ++i)
    links.remember("https://x.org/" + std::to_string(i), t0);
  EXPECT_EQ(links.take("https://x.org/0", t0), std::nullopt);  // made way for the last
  EXPECT_EQ(links.take("https://x.org/1", t0), false);
}

}  // namespace
}  // namespace nurisol
