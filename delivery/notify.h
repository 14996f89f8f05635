// What the notifications of messages and calls say, which ones a read mark withdraws,
// and where a click leads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/loose_json.h"
#include "platform/notification_center.h"

namespace nurisol {

inline constexpr const char* kAttachmentBody = "📎 파일";
inline constexpr const char* kVoiceCallBody = "📞 보이스톡이 왔어요 — 누르면 받아요";
inline constexpr const char* kVideoCallBody = "📹 페이스톡이 왔어요 — 누르면 받아요";

// The room where finished work is reported: a loud message there is titled as a report, so it
// stands out from chat.
inline constexpr std::string_view kReportRoom = "claude";

// What stands for a NUL character in a notification's title and body (U+FFFD).
inline constexpr const char* kNulReplacement = "\uFFFD";

NotificationRequest messageNotification(const Json& record);
// The notification of a message already shown, said again with the record's new text: it
// replaces the shown one in place (same identifier), silently.
NotificationRequest editedMessageNotification(const Json& record);
NotificationRequest callNotification(const Json& record, const std::string& NAME);

// Whose a notification is. The first account's look as they did before there were accounts;
// another's identifier and room key end in "@<id>" and its user information names it, so that
// each account's read marks and clicks find only its own. `label` is the account's name while
// there are two or more accounts: the title starts with it ("회사 · 김민지").
struct NotificationOwner {
  std::string account = "1";
  std::string label;
};
NotificationRequest ownedBy(NotificationRequest request, const NotificationOwner& owner);

// The account a notification's user information names; the first one when it names none.
std::string accountOf(const UserInfo& info);

// Identifiers of the room's delivered notifications of `account` up to `upTo` (0 or less: the
// whole room).
std::vector<std::string> readMarkSelection(const std::vector<DeliveredNotification>& delivered,
                                           const std::string& room, int64_t upTo,
                                           const std::string& account = "1");

// Message notifications of `account` still delivered, in every room.
int64_t messageNotificationsLeft(const std::vector<DeliveredNotification>& delivered,
                                 const std::string& account = "1");

// Every notification of `account`, messages and calls.
std::vector<std::string> notificationsOf(const std::vector<DeliveredNotification>& delivered,
                                         const std::string& account);

// HOME, "?call=N&acc=1" for a call, "#room" for a room; nullopt when there is neither.
std::optional<std::string> clickAddress(const std::string& HOME, const UserInfo& info);

}  // namespace nurisol
