/*
 * Runs mediaDecision over a table of page address and view. One row is granted: the service's
 * https address in the main view. The others, among them the service over plain http, must come
 * out as a question.
 */
#include "web/media_permission.h"

#include <gtest/gtest.h>

#include <string>

namespace nurisol {
namespace {

const std::string kSite = "https://nurisol.kr";

// Only the service's page in the main view gets the camera without a question.
TEST(MediaTest, GrantedOnlyToTheServiceInTheMainView) {
  struct Case {
    const char* url;
    bool mainView;
    MediaDecision::Kind kind;
  };
  const Case cases[] = {
      {"https://nurisol.kr/talk/", true, MediaDecision::Grant},
      {"https://nurisol.kr/talk/", false, MediaDecision::Ask},
      {"https://evil.example/call", true, MediaDecision::Ask},
      {"https://evil.example/call", false, MediaDecision::Ask},
      {"about:blank", false, MediaDecision::Ask},
      {"http://nurisol.kr/talk/", true, MediaDecision::Ask},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mediaDecision(c.url, kSite, c.mainView).kind, c.kind) << c.url << c.mainView;
  // The same address was granted in the main view, so the view alone brings the question here. Its
  // text names the host without scheme or path.
  EXPECT_EQ(mediaDecision("https://nurisol.kr/talk/", kSite, false).question,
            "nurisol.kr에서 카메라나 마이크를 쓰려고 해요. 허용할까요?");
}

}  // namespace
}  // namespace nurisol
