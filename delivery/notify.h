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

// Identifiers of the room's delivered notifications up to `upTo` (0 or less: the whole room).
std::vector<std::string> readMarkSelection(const std::vector<DeliveredNotification>& delivered,
                                           const std::string& room, int64_t upTo);

// Message notifications still delivered, in every room.
int64_t messageNotificationsLeft(const std::vector<DeliveredNotification>& delivered);

// HOME, "?call=N&acc=1" for a call, "#room" for a room; nullopt when there is neither.
std::optional<std::string> clickAddress(const std::string& HOME, const UserInfo& info);

}  // namespace nurisol
