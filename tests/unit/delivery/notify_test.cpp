/*
 * Checks how message and call records in JSON become notification requests, how a request is
 * marked with the account it belongs to, and how that mark is read back. A record goes through
 * messageNotification or callNotification, and ownedBy may then rewrite the result. What is on
 * screen is modelled as a list of DeliveredNotification values, from which read marks, counts and
 * removal pick by account. The user information links the two ends: ownedBy writes the account
 * there, accountOf reads it, and clickAddress builds the page address from the same map. The tests
 * share no state, so their order does not matter.
 */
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
    // Typed int64_t, so that the user information expected below holds an integer and not a
    // string; readers of the map tell the two apart.
    int64_t mid;
  };
  using enum NotificationSound;
  // The report title needs both the room "claude" and a ding of 1; a ding of 1 in another room
  // gives the sound alone. For ding, true counts as 1, while 2 and the string "1" leave the
  // message silent. Values of the wrong type read as missing: the id "12" gives 0 and so the
  // identifier "m0", and a text that is empty or no string gives the file label.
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
    // Room and mid are present even for the empty record, as "" and 0.
    EXPECT_EQ(n.userInfo, (UserInfo{{"room", std::string(c.room)}, {"mid", c.mid}})) << c.record;
  }
}

// An edited message says its new text in the notification already shown: the same one, put
// again under its identifier, and never a sound, whatever the record asks.
TEST(MessageNotificationTest, AnEditedMessageIsTheSameNotificationSilent) {
  // The first record would sound as a new message because of its ding; the second has an empty
  // text, so the file label must survive an edit too.
  for (const char* record : {R"({"id":6,"room":"claude","name":"클로드","text":"끝!","ding":1})",
                             R"({"id":5,"room":"family","name":"엄마","text":""})"}) {
    NotificationRequest edited = editedMessageNotification(Json::parse(record));
    NotificationRequest fresh = messageNotification(Json::parse(record));
    EXPECT_EQ(edited.sound, NotificationSound::Silent) << record;
    // Levels the one difference allowed, so the comparison of whole requests below catches a
    // change in any other field, the identifier above all.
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
  // The record names a room, but the thread stays empty: the room goes into the user information
  // only. Read marks select by thread, so reading the room does not take a ringing call off the
  // screen.
  EXPECT_EQ(voice.thread, "");
  EXPECT_EQ(voice.userInfo, (UserInfo{{"room", std::string("family")}, {"call", int64_t{3}}}));

  // Without a room in the record the key is still there, holding an empty string.
  auto video = callNotification(Json::parse(R"({"id":4,"kind":"video"})"), "누리솔");
  EXPECT_EQ(video.body, "📹 페이스톡이 왔어요 — 누르면 받아요");
  EXPECT_EQ(video.title, "누리솔");  // no cname: the app's name
  EXPECT_TRUE(video.urgent);
  EXPECT_EQ(video.userInfo, (UserInfo{{"room", std::string("")}, {"call", int64_t{4}}}));
  // Only the exact lower-case "video" gives the video text; other spellings, a number and null
  // fall back to voice. The values are pasted in as raw JSON, so the strings bring their own
  // quotes.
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
  // Calls take their title from cname, so the replacement has to happen on that path as well.
  auto call = callNotification(Json::parse(R"({"id":3,"cname":"엄\u0000마"})"), "누리솔");
  EXPECT_EQ(call.title, "엄\uFFFD마");
}

TEST(ReadMarkTest, SelectionAndCount) {
  auto msg = [](const char* room, int64_t mid) {
    return DeliveredNotification{
        "m" + std::to_string(mid), room, {{"room", std::string(room)}, {"mid", mid}}};
  };
  // The call has an empty thread although its user information names "family"; it shows that
  // selection goes by the thread. The last entry holds its mid as a string, which no upper bound
  // can match.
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
  // The bound is inclusive: 150 takes 100 and 150 and leaves 200.
  EXPECT_EQ(readMarkSelection(delivered, "family", 150), (V{"m100", "m150"}));
  // A mark of zero or below means the whole room, so "m7" goes too, although it has no number to
  // compare.
  EXPECT_EQ(readMarkSelection(delivered, "family", 0), (V{"m100", "m150", "m200", "m7"}));
  EXPECT_EQ(readMarkSelection(delivered, "family", -1), (V{"m100", "m150", "m200", "m7"}));
  EXPECT_EQ(readMarkSelection(delivered, "work", 119), V{});
  EXPECT_EQ(readMarkSelection(delivered, "nowhere", 0), V{});
  // Calls have no thread: only an empty room with a whole-room mark selects them.
  EXPECT_EQ(readMarkSelection(delivered, "", 0), V{"c9"});
  EXPECT_EQ(readMarkSelection(delivered, "", 50), V{});
  // Four messages and "m7" make five; the call is not counted, and a missing numeric mid does not
  // keep a message out.
  EXPECT_EQ(messageNotificationsLeft(delivered), 5);
  EXPECT_EQ(messageNotificationsLeft({}), 0);
}

TEST(NotificationOwnerTest, TheFirstAccountsLookAsBeforeAnothersAreMarked) {
  auto message = messageNotification(
      Json::parse(R"({"id":5,"room":"family","name":"엄마","text":"밥 먹었니?"})"));
  auto call = callNotification(Json::parse(R"({"id":3,"cname":"엄마","room":"family"})"), "누리솔");

  // An owner without an id, or the first account without a name, changes nothing at all.
  EXPECT_EQ(ownedBy(message, {}), message);
  EXPECT_EQ(ownedBy(call, {"1", ""}), call);

  // A name is put before the title for the first account too, but its identifier and thread stay
  // bare.
  auto firstNamed = ownedBy(message, {"1", "집"});
  EXPECT_EQ(firstNamed.identifier, "m5");
  EXPECT_EQ(firstNamed.thread, "family");
  EXPECT_EQ(firstNamed.title, "집 · 엄마");
  EXPECT_EQ(firstNamed.userInfo, message.userInfo);  // names no account: the first

  // Other accounts get "@" and their id on both identifier and thread. Without it, message 5 of
  // two accounts would share "m5", and one could replace the other.
  auto second = ownedBy(message, {"2", "회사"});
  EXPECT_EQ(second.identifier, "m5@2");
  EXPECT_EQ(second.thread, "family@2");
  EXPECT_EQ(second.title, "회사 · 엄마");
  EXPECT_EQ(second.body, message.body);
  EXPECT_EQ(second.sound, message.sound);
  EXPECT_EQ(second.userInfo, (UserInfo{{"room", std::string("family")},
                                       {"mid", int64_t{5}},
                                       {"account", std::string("2")}}));

  // The suffix depends on the id and not on the name: with an empty name the title stays as it
  // was, but the identifier is still marked.
  auto secondCall = ownedBy(call, {"3", ""});
  EXPECT_EQ(secondCall.identifier, "c3@3");
  EXPECT_EQ(secondCall.thread, "");  // calls have no room key, and get none
  EXPECT_EQ(secondCall.title, "엄마");
  EXPECT_TRUE(secondCall.urgent);
  EXPECT_EQ(accountOf(secondCall.userInfo), "3");

  // A NUL in a name would end the title early on the way to the notification server.
  EXPECT_EQ(ownedBy(message, {"2", std::string("회\0사", 7)}).title, "회\uFFFD사 · 엄마");
}

TEST(NotificationOwnerTest, AccountOfNamesTheFirstUnlessTheInformationSaysAnother) {
  using S = std::string;
  // A missing, empty or non-string account reads as "1". This is why ownedBy can leave the first
  // account's user information unmarked.
  EXPECT_EQ(accountOf({}), "1");
  EXPECT_EQ(accountOf({{"room", S("family")}}), "1");
  EXPECT_EQ(accountOf({{"account", S("")}}), "1");
  EXPECT_EQ(accountOf({{"account", S("2")}}), "2");
  EXPECT_EQ(accountOf({{"account", int64_t{2}}}), "1");  // not a string: not a name
}

// Each account's read marks, counts and removal find its own notifications only, also where
// rooms of the same name and messages of the same id are on screen for two accounts.
TEST(NotificationOwnerTest, ReadMarksCountsAndRemovalFindOnlyTheAccountsOwn) {
  // Keeps just the three fields that a delivered notification has, so selection cannot lean on
  // title, body or sound.
  auto delivered = [](const NotificationRequest& n) {
    return DeliveredNotification{n.identifier, n.thread, n.userInfo};
  };
  // Built through the real functions, so the selections below are tested against the identifiers
  // and threads that ownedBy makes and not against hand-written ones.
  auto msg = [&](int64_t id, const char* room, const NotificationOwner& owner) {
    return delivered(ownedBy(messageNotification(Json::parse(R"({"id":)" + std::to_string(id) +
                                                             R"(,"room":")" + room + R"("})")),
                             owner));
  };
  auto call = [&](int64_t id, const NotificationOwner& owner) {
    return delivered(
        ownedBy(callNotification(Json::parse(R"({"id":)" + std::to_string(id) + "}"), "n"), owner));
  };
  const NotificationOwner first{"1", "집"}, second{"2", "회사"}, third{"3", ""};
  const std::vector<DeliveredNotification> shown = {
      msg(100, "family", first), msg(100, "family", second), msg(150, "family", second),
      msg(120, "work", first),   msg(130, "work", third),    call(9, first),
      call(9, second),
  };
  using V = std::vector<std::string>;
  // Leaving the account out means the first one; the next line must give the same.
  EXPECT_EQ(readMarkSelection(shown, "family", 0), V{"m100"});
  EXPECT_EQ(readMarkSelection(shown, "family", 0, "1"), V{"m100"});
  EXPECT_EQ(readMarkSelection(shown, "family", 0, "2"), (V{"m100@2", "m150@2"}));
  // The bound is compared with the mid within the account: of 100 and 150, only 100 is at or below
  // 120.
  EXPECT_EQ(readMarkSelection(shown, "family", 120, "2"), V{"m100@2"});
  EXPECT_EQ(readMarkSelection(shown, "family", 0, "3"), V{});
  EXPECT_EQ(readMarkSelection(shown, "work", 0, "3"), V{"m130@3"});
  EXPECT_EQ(readMarkSelection(shown, "family@2", 0, "1"), V{});  // a key is no room name
  // Calls of other accounts have an empty thread as well, so here the account alone keeps "c9"
  // out.
  EXPECT_EQ(readMarkSelection(shown, "", 0, "2"), V{"c9@2"});

  EXPECT_EQ(messageNotificationsLeft(shown), 2);
  EXPECT_EQ(messageNotificationsLeft(shown, "2"), 2);
  EXPECT_EQ(messageNotificationsLeft(shown, "3"), 1);
  EXPECT_EQ(messageNotificationsLeft(shown, "4"), 0);

  // Unlike the counts above, removal takes calls too. The result keeps the order in which the
  // notifications are shown.
  EXPECT_EQ(notificationsOf(shown, "1"), (V{"m100", "m120", "c9"}));
  EXPECT_EQ(notificationsOf(shown, "2"), (V{"m100@2", "m150@2", "c9@2"}));
  EXPECT_EQ(notificationsOf(shown, "3"), V{"m130@3"});
  EXPECT_EQ(notificationsOf(shown, "5"), V{});
}

TEST(ClickAddressTest, RoomAndCallBuildThePageAddress) {
  const std::string home = "https://h/talk/";
  using S = std::string;
  EXPECT_EQ(clickAddress(home, {{"room", S("family")}, {"mid", int64_t{5}}}), home + "#family");
  // The call goes into the query, which must stand before the fragment that names the room. The
  // user information names no account, so acc is 1.
  EXPECT_EQ(clickAddress(home, {{"room", S("family")}, {"call", int64_t{9}}}),
            home + "?call=9&acc=1#family");
  EXPECT_EQ(clickAddress(home, {{"room", S("")}, {"call", int64_t{9}}}), home + "?call=9&acc=1");
  // A call id of zero or below is no call, and only the room is left to open.
  EXPECT_EQ(clickAddress(home, {{"room", S("family")}, {"call", int64_t{0}}}), home + "#family");
  EXPECT_EQ(clickAddress(home, {{"room", S("family")}, {"call", int64_t{-2}}}), home + "#family");
  // With neither a room nor a call there is no address to open; the last case shows that values of
  // the wrong type count as missing.
  EXPECT_EQ(clickAddress(home, {{"room", S("")}}), std::nullopt);
  EXPECT_EQ(clickAddress(home, {}), std::nullopt);
  EXPECT_EQ(clickAddress(home, {{"room", int64_t{3}}, {"call", S("9")}}), std::nullopt);
}

}  // namespace
}  // namespace nurisol
