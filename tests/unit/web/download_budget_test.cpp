#include "web/download_budget.h"

#include <gtest/gtest.h>

#include <string>

namespace nurisol {
namespace {

const std::string kSite = "https://nurisol.kr";

// What a download costs when the engine starts it: the service's own page pays nothing, a user
// action pays its one gesture, and anything else comes out of what pages may do alone.
TEST(DownloadBudgetTest, OnlyWhatPagesDoAloneIsCounted) {
  using S = DownloadStart;
  using C = DownloadCost;
  struct Case {
    const char* name;
    DownloadStart start;
    DownloadCost cost;
  };
  const Case cases[] = {
      {"the main view's page answered as a file", {S::MainPageResponse}, C::Free},
      {"a frame's or popup's response", {S::OtherResponse}, C::Counted},
      {"the same, the service's address", {S::OtherResponse, true, true}, C::Counted},
      {"a frame's or popup's response the user led to",
       {S::OtherResponse, false, false, true},
       C::Gesture},
      {"a download link of the service's address", {S::Link, true}, C::Free},
      {"a download link the service's page said it followed", {S::Link, false, true}, C::Free},
      {"another site's download link", {S::Link}, C::Counted},
      {"another site's download link the user clicked", {S::Link, false, false, true}, C::Gesture},
  };
  for (const auto& c : cases) EXPECT_EQ(downloadCost(c.start), c.cost) << c.name;
}

TEST(DownloadBudgetTest, TheServicesOwnAddressesAndBlobs) {
  const std::pair<const char*, bool> cases[] = {
      {"https://nurisol.kr/files/a.pdf", true},
      {"https://nurisol.kr:443/talk/", true},
      {"blob:https://nurisol.kr/8c1d", true},
      {"blob:https://x.org/8c1d", false},
      {"blob:null/8c1d", false},  // a sandboxed frame's
      {"blob:https://nurisol.kr:8443/8c1d", false},
      {"http://nurisol.kr/files/a.pdf", false},
      {"data:text/plain,https://nurisol.kr/", false},
      {"https://nurisol.kr.x.org/", false},
      {"blob:", false},
      {"", false},
  };
  for (const auto& [url, own] : cases) EXPECT_EQ(ofTheService(url, kSite), own) << url;
}

}  // namespace
}  // namespace nurisol
