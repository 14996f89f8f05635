#include "delivery/notify.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(MessageNotificationTest, ContentFollowsTheRecord) {
  struct Case {
    const char* record;
    const char* identifier;
    const char* title;
    const char* body;
    NotificationSound sound;
    const char* room;
    int64_t mid;
  };
  using enum NotificationSound;
  const Case cases[] = {
      {R"({"id":5,"room":"family","name":"엄마","text":"밥 먹었니?"})", "m5", "엄마", "밥 먹었니?",
       Silent, "family", 5},
      {R"({"id":6,"room":"claude","name":"클로드","text":"끝","ding":1})", "m6",
       "📣 클로드 결과 보고", "끝", Default, "claude", 6},
      {R"({"id":7,"room":"work","name":"팀장","text":"회의","ding":1})", "m7", "팀장", "회의",
       Default, "work", 7},
      {R"({"id":8,"room":"claude","name":"클로드","text":"x","ding":2})", "m8", "클로드", "x",
       Silent, "claude", 8},
      {R"({"id":9,"room":"claude","name":"클로드","text":"x","ding":"1"})", "m9", "클로드", "x",
       Silent, "claude", 9},
      {R"({"id":10,"room":"claude","name":"n","text":"x","ding":true})", "m10", "📣 n 결과 보고",
       "x", Default, "claude", 10},
      {R"({"id":11,"room":"family","name":"아빠","text":""})", "m11", "아빠", "📎 파일", Silent,
       "family", 11},
      {R"({})", "m0", "", "📎 파일", Silent, "", 0},
      {R"({"id":"12","room":7,"name":null,"text":["x"]})", "m0", "", "📎 파일", Silent, "", 0},
  };
  for (const auto& c : cases) {
    NotificationRequest n = messageNotification(Json::parse(c.record));
    EXPECT_EQ(n.identifier, c.identifier) << c.record;
    EXPECT_EQ(n.title, c.title) << c.record;
    EXPECT_EQ(n.body, c.body) << c.record;
    EXPECT_EQ(n.sound, c.sound) << c.record;
    EXPECT_FALSE(n.urgent) << c.record;  // a message never stays on screen by itself
    EXPECT_EQ(n.thread, c.room) << c.record;
    EXPECT_EQ(n.userInfo, (UserInfo{{"room", std::string(c.room)}, {"mid", c.mid}})) << c.record;
  }
}

// An edited message says its new text in the notification already shown: the same one, put
// again under its identifier, and never a sound, whatever the record asks.
TEST(MessageNotificationTest, AnEditedMessageIsTheSameNotificationSilent) {
  for (const char* record : {R"({"id":6,"room":"claude","name":"클로드","text":"끝!","ding":1})",
                             R"({"id":5,"room":"family","name":"엄마","text":""})"}) {
    NotificationRequest edited = editedMessageNotification(Json::parse(record));
    NotificationRequest fresh = messageNotification(Json::parse(record));
    EXPECT_EQ(edited.sound, NotificationSound::Silent) << record;
    fresh.sound = NotificationSound::Silent;
    EXPECT_EQ(edited, fresh) << record;
  }
}

TEST(CallNotificationTest, ContentFollowsTheRecord) {
  auto voice = callNotification(
      Json::parse(R"({"id":3,"kind":"voice","cname":"엄마","room":"family"})"), "누리솔");
  EXPECT_EQ(voice.identifier, "c3");
  EXPECT_EQ(voice.title, "엄마");
  EXPECT_EQ(voice.body, "📞 보이스톡이 왔어요 — 누르면 받아요");
  EXPECT_EQ(voice.sound, NotificationSound::Critical);
  EXPECT_TRUE(voice.urgent);
  EXPECT_EQ(voice.thread, "");
  EXPECT_EQ(voice.userInfo, (UserInfo{{"room", std::string("family")}, {"call", int64_t{3}}}));

  auto video = callNotification(Json::parse(R"({"id":4,"kind":"video"})"), "누리솔");
  EXPECT_EQ(video.body, "📹 페이스톡이 왔어요 — 누르면 받아요");
  EXPECT_EQ(video.title, "누리솔");  // no cname: the app's name
  EXPECT_TRUE(video.urgent);
  EXPECT_EQ(video.userInfo, (UserInfo{{"room", std::string("")}, {"call", int64_t{4}}}));
  for (const char* kind : {R"("Video")", R"("VIDEO")", "1", "null"})
    EXPECT_EQ(
        callNotification(Json::parse(std::string(R"({"id":5,"kind":)") + kind + "}"), "n").body,
        kVoiceCallBody)
        << kind;
}

// A NUL in the text would end it early on the way to the notification server.
TEST(NotificationTextTest, NulCharactersAreReplacedNotCut) {
  struct Case {
    const char* record;  // JSON, NULs escaped
    const char* title;
    const char* body;
  };
  const Case cases[] = {
      {R"({"name":"엄\u0000마","text":"밥\u0000 먹었니?"})", "엄\uFFFD마", "밥\uFFFD 먹었니?"},
      {R"({"name":"\u0000","text":"\u0000\u0000끝"})", "\uFFFD", "\uFFFD\uFFFD끝"},
      {R"({"name":"끝\u0000","text":"x","room":"claude","ding":1})", "📣 끝\uFFFD 결과 보고", "x"},
      {R"({"name":"a","text":"b"})", "a", "b"},
  };
  for (const auto& c : cases) {
    NotificationRequest n = messageNotification(Json::parse(c.record));
    EXPECT_EQ(n.title, c.title) << c.record;
    EXPECT_EQ(n.body, c.body) << c.record;
  }
  auto call = callNotification(Json::parse(R"({"id":3,"cname":"엄\u0000마"})"), "누리솔");
  EXPECT_EQ(call.title, "엄\uFFFD마");
}

TEST(ReadMarkTest, SelectionAndCount) {
  auto msg = [](const char* room, int64_t mid) {
    return DeliveredNotification{
        "m" + std::to_string(mid), room, {{"room", std::string(room)}, {"mid", mid}}};
  };
  std::vector<DeliveredNotification> delivered = {
      msg("family", 100),
      msg("family", 150),
      msg("family", 200),
      msg("work", 120),
      {"c9", "", {{"room", std::string("family")}, {"call", int64_t{9}}}},
      {"m7",
       "family",
       {{"room", std::string("family")}, {"mid", std::string("7")}}},  // no numeric mid
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(readMarkSelection(delivered, "family", 150), (V{"m100", "m150"}));
  EXPECT_EQ(readMarkSelection(delivered, "family", 0), (V{"m100", "m150", "m200", "m7"}));
  EXPECT_EQ(readMarkSelection(delivered, "family", -1), (V{"m100", "m150", "m200", "m7"}));
  EXPECT_EQ(readMarkSelection(delivered, "work", 119), V{});
  EXPECT_EQ(readMarkSelection(delivered, "nowhere", 0), V{});
  // Calls have no thread: only an empty room with a whole-room mark selects them.
  EXPECT_EQ(readMarkSelection(delivered, "", 0), V{"c9"});
  EXPECT_EQ(readMarkSelection(delivered, "", 50), V{});
  EXPECT_EQ(messageNotificationsLeft(delivered), 5);
  EXPECT_EQ(messageNotificationsLeft({}), 0);
}

TEST(ClickAddressTest, RoomAndCallBuildThePageAddress) {
  const std::string home = "https://h/talk/";
  using S = std::string;
  EXPECT_EQ(clickAddress(home, {{"room", S("family")}, {"mid", int64_t{5}}}), home + "#family");
  EXPECT_EQ(clickAddress(home, {{"room", S("family")}, {"call", int64_t{9}}}),
            home + "?call=9&acc=1#family");
  EXPECT_EQ(clickAddress(home, {{"room", S("")}, {"call", int64_t{9}}}), home + "?call=9&acc=1");
  EXPECT_EQ(clickAddress(home, {{"room", S("family")}, {"call", int64_t{0}}}), home + "#family");
  EXPECT_EQ(clickAddress(home, {{"room", S("family")}, {"call", int64_t{-2}}}), home + "#family");
  EXPECT_EQ(clickAddress(home, {{"room", S("")}}), std::nullopt);
  EXPECT_EQ(clickAddress(home, {}), std::nullopt);
  EXPECT_EQ(clickAddress(home, {{"room", int64_t{3}}, {"call", S("9")}}), std::nullopt);
}

}  // namespace
}  // namespace nurisol
