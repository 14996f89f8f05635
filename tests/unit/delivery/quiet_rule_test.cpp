#include "delivery/quiet_rule.h"

#include <gtest/gtest.h>

#include <string>

namespace nurisol {
namespace {

using enum NotificationSound;

NotificationRequest loudMessage() {
  return {.identifier = "m5",
          .title = "엄마",
          .body = "밥 먹었니?",
          .sound = Default,
          .thread = "family",
          .userInfo = {{"room", std::string("family")}, {"mid", int64_t{5}}}};
}

NotificationRequest ringingCall() {
  return {.identifier = "c9",
          .title = "누리솔",
          .body = "📞 보이스톡이 왔어요 — 누르면 받아요",
          .sound = Critical,
          .urgent = true,
          .thread = "",
          .userInfo = {{"call", int64_t{9}}}};
}

std::string describe(bool desktop, bool muted, NotificationKind kind) {
  return std::string(kind == NotificationKind::Message ? "message" : "call") +
         (desktop ? ", desktop quiet" : "") + (muted ? ", app muted" : "");
}

// Every state of the desktop and of the app's mute, for each kind, as it goes out.
TEST(QuietRuleTest, EachStateAndKindGoesOutAsTheTableSays) {
  struct Case {
    bool desktop;
    bool muted;
    NotificationKind kind;
    bool posted;
    NotificationSound sound;
    bool urgent;
  };
  using enum NotificationKind;
  const Case cases[] = {
      {false, false, Message, true, Default, false},
      {false, false, Call, true, Critical, true},
      // The desktop quiet: posted for its list, without a sound; a call at normal urgency.
      {true, false, Message, true, Silent, false},
      {true, false, Call, true, Silent, false},
      // The app muted: no message at all; a call rings silently but stays on screen.
      {false, true, Message, false, Silent, false},
      {false, true, Call, true, Silent, true},
      // Both: the stronger of each.
      {true, true, Message, false, Silent, false},
      {true, true, Call, true, Silent, false},
  };
  for (const auto& c : cases) {
    NotificationRequest request = c.kind == Message ? loudMessage() : ringingCall();
    auto out = quietened(request, c.kind, {.desktop = c.desktop, .muted = c.muted});
    const std::string what = describe(c.desktop, c.muted, c.kind);
    ASSERT_EQ(out.has_value(), c.posted) << what;
    if (!out) continue;
    EXPECT_EQ(out->sound, c.sound) << what;
    EXPECT_EQ(out->urgent, c.urgent) << what;
    // Only the sound and the urgency change: what it says and where a click leads stay.
    out->sound = request.sound;
    out->urgent = request.urgent;
    EXPECT_EQ(*out, request) << what;
  }
}

// A quiet state never makes a notification louder than it was asked to be.
TEST(QuietRuleTest, ASilentRequestStaysSilentInEveryState) {
  NotificationRequest silent = loudMessage();
  silent.sound = Silent;
  for (bool desktop : {false, true}) {
    auto out = quietened(silent, NotificationKind::Message, {.desktop = desktop});
    ASSERT_TRUE(out) << desktop;
    EXPECT_EQ(*out, silent) << desktop;
  }
  NotificationRequest quietCall = ringingCall();
  quietCall.urgent = false;
  for (bool desktop : {false, true})
    for (bool muted : {false, true}) {
      auto out = quietened(quietCall, NotificationKind::Call, {desktop, muted});
      ASSERT_TRUE(out) << describe(desktop, muted, NotificationKind::Call);
      EXPECT_FALSE(out->urgent) << describe(desktop, muted, NotificationKind::Call);
    }
}

}  // namespace
}  // namespace nurisol
