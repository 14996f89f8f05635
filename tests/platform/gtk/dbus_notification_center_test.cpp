// The hints a notification goes out with: its sound and its urgency say different things, so a
// call can ring without sound and a message can sound without being urgent.
#include "platform/gtk/dbus_notification_center.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/app_id.h"

namespace nurisol::gtk {
namespace {

std::optional<std::string> stringHint(GVariant* hints, const char* key) {
  const char* value = nullptr;
  if (!g_variant_lookup(hints, key, "&s", &value)) return std::nullopt;
  return value;
}

TEST(NotificationHintsTest, UrgencyFollowsUrgentAndTheSoundFollowsSound) {
  struct Case {
    NotificationSound sound;
    bool urgent;
    guint8 urgency;
    const char* soundName;  // null: no sound-name hint
    bool suppressSound;
    bool imCategory;  // category im.received
  };
  using enum NotificationSound;
  const Case cases[] = {
      {Silent, false, 1, nullptr, true, true},  // a quiet message, or a call on a quiet desktop
      {Default, false, 1, "message-new-instant", false, true},   // a message with its sound
      {Critical, true, 2, "phone-incoming-call", false, false},  // a call
      {Silent, true, 2, nullptr, true, false},                   // a call while the app is muted
      {Critical, false, 1, "phone-incoming-call", false, true},  // a ring that is not urgent
      {Default, true, 2, "message-new-instant", false, false},
  };
  for (const auto& c : cases) {
    NotificationRequest request;
    request.sound = c.sound;
    request.urgent = c.urgent;
    g_autoptr(GVariant) hints = g_variant_ref_sink(notificationHints(request, ""));
    const char* soundNames[] = {"Silent", "Default", "Critical"};
    std::string label =
        std::string(soundNames[static_cast<int>(c.sound)]) + (c.urgent ? " urgent" : " normal");
    guint8 urgency = 0;
    ASSERT_TRUE(g_variant_lookup(hints, "urgency", "y", &urgency)) << label;
    EXPECT_EQ(urgency, c.urgency) << label;
    EXPECT_EQ(stringHint(hints, "sound-name"),
              c.soundName ? std::optional<std::string>(c.soundName) : std::nullopt)
        << label;
    gboolean suppress = FALSE;
    EXPECT_EQ(g_variant_lookup(hints, "suppress-sound", "b", &suppress) && suppress,
              c.suppressSound)
        << label;
    EXPECT_EQ(stringHint(hints, "category"),
              c.imCategory ? std::optional<std::string>("im.received") : std::nullopt)
        << label;
    EXPECT_EQ(stringHint(hints, "desktop-entry"), std::string(kAppId)) << label;
    EXPECT_FALSE(stringHint(hints, "image-path")) << label;  // no icon given
  }
}

TEST(NotificationHintsTest, TheIconGoesAsImagePath) {
  NotificationRequest request;
  g_autoptr(GVariant) hints =
      g_variant_ref_sink(notificationHints(request, "file:///opt/nurisol/icon.png"));
  EXPECT_EQ(stringHint(hints, "image-path"), "file:///opt/nurisol/icon.png");
}

}  // namespace
}  // namespace nurisol::gtk
