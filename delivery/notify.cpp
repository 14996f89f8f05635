/*
 * Builds notification requests from poll records and later reads delivered notifications back to
 * choose which to withdraw, count or open. The two halves meet in three fields: the identifier's
 * first letter tells messages from calls, the thread carries the room, and the user information
 * carries the ids and the account. A change to how the builders fill these must be matched in the
 * functions that read them. ownedBy runs on a finished request and adds the account to the same
 * fields.
 */
#include "delivery/notify.h"

#include <limits>
#include <string_view>

namespace nurisol {
namespace {

// A missing key and a value of another type both give nullopt. The type is tested first because
// std::get throws on the wrong alternative.
std::optional<int64_t> infoInt(const UserInfo& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end() || !std::holds_alternative<int64_t>(it->second)) return std::nullopt;
  return std::get<int64_t>(it->second);
}

std::string infoString(const UserInfo& info, const char* key) {
  auto it = info.find(key);
  if (it == info.end() || !std::holds_alternative<std::string>(it->second)) return "";
  return std::get<std::string>(it->second);
}

// Notification servers take C strings, which would end the text at a NUL.
std::string withoutNul(std::string_view text) {
  // Copying byte by byte is enough for UTF-8, where a zero byte is never part of a longer
  // character.
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\0')
      out += kNulReplacement;
    else
      out += c;
  }
  return out;
}

}  // namespace

NotificationRequest messageNotification(const Json& record) {
  // A record without "ding" compares unequal to 1 and so stays silent.
  bool loud = readInt(record, "ding") == 1;
  std::string room = readString(record, "room").value_or("");
  std::string name = readString(record, "name").value_or("");
  std::string text = readString(record, "text").value_or("");
  int64_t id = readInt(record, "id").value_or(0);

  NotificationRequest request;
  request.identifier = "m" + std::to_string(id);
  // The report title needs both conditions: a silent message in the report room is titled with the
  // plain name.
  request.title = withoutNul(loud && room == kReportRoom ? "📣 " + name + " 결과 보고" : name);
  request.body = withoutNul(text.empty() ? kAttachmentBody : text);
  request.sound = loud ? NotificationSound::Default : NotificationSound::Silent;
  // Read marks find the notification by this thread, not by the room in the user information,
  // which serves clicks.
  request.thread = room;
  request.userInfo = {{"room", room}, {"mid", id}};
  return request;
}

NotificationRequest editedMessageNotification(const Json& record) {
  NotificationRequest request = messageNotification(record);
  request.sound = NotificationSound::Silent;
  return request;
}

NotificationRequest callNotification(const Json& record, const std::string& NAME) {
  int64_t id = readInt(record, "id").value_or(0);
  NotificationRequest request;
  // The "c" keeps call 7 apart from message 7 ("m7"), and ringCall builds the same identifier to
  // withdraw the call.
  request.identifier = "c" + std::to_string(id);
  request.title = withoutNul(readString(record, "cname").value_or(NAME));
  // A missing or unknown kind is announced as a voice call.
  request.body = readString(record, "kind") == "video" ? kVideoCallBody : kVoiceCallBody;
  request.sound = NotificationSound::Critical;
  request.urgent = true;
  // The thread stays empty, so a read mark for a named room does not withdraw a call.
  request.userInfo = {{"room", readString(record, "room").value_or("")}, {"call", id}};
  return request;
}

namespace {

constexpr const char* kFirst = "1";

// For account "2", "m7" becomes "m7@2"; for account "1" it stays "m7".
std::string ownKey(const std::string& key, const std::string& account) {
  return account == kFirst ? key : key + "@" + account;
}

// A call has no room, and no room key whoever's it is.
std::string ownThread(const std::string& room, const std::string& account) {
  return room.empty() ? room : ownKey(room, account);
}

}  // namespace

// Apply this once per request, since a second pass would append the account again ("m7@2@2"). The
// suffix goes at the end, so the leading "m" or "c" still tells the kind.
NotificationRequest ownedBy(NotificationRequest request, const NotificationOwner& owner) {
  if (owner.account != kFirst) {
    request.identifier = ownKey(request.identifier, owner.account);
    request.thread = ownThread(request.thread, owner.account);
    request.userInfo["account"] = owner.account;
  }
  // Only the label needs its NULs replaced here, as the builders have already done so for the
  // title.
  if (!owner.label.empty()) request.title = withoutNul(owner.label) + " · " + request.title;
  return request;
}

std::string accountOf(const UserInfo& info) {
  std::string account = infoString(info, "account");
  return account.empty() ? kFirst : account;
}

std::vector<std::string> readMarkSelection(const std::vector<DeliveredNotification>& delivered,
                                           const std::string& room, int64_t upTo,
                                           const std::string& account) {
  std::vector<std::string> selected;
  for (const auto& n : delivered) {
    if (accountOf(n.userInfo) != account || n.thread != ownThread(room, account)) continue;
    // Without a message id the notification counts as the newest possible, so a mark up to an
    // ordinary id leaves it and a whole-room mark takes it.
    int64_t mid = infoInt(n.userInfo, "mid").value_or(std::numeric_limits<int64_t>::max());
    // The bound is inclusive: with upTo 12, message 12 is selected and 13 stays.
    if (upTo <= 0 || mid <= upTo) selected.push_back(n.identifier);
  }
  return selected;
}

int64_t messageNotificationsLeft(const std::vector<DeliveredNotification>& delivered,
                                 const std::string& account) {
  int64_t count = 0;
  for (const auto& n : delivered)
    if (n.identifier.starts_with("m") && accountOf(n.userInfo) == account) ++count;
  return count;
}

std::vector<std::string> notificationsOf(const std::vector<DeliveredNotification>& delivered,
                                         const std::string& account) {
  std::vector<std::string> owned;
  for (const auto& n : delivered)
    if (accountOf(n.userInfo) == account) owned.push_back(n.identifier);
  return owned;
}

std::optional<std::string> clickAddress(const std::string& HOME, const UserInfo& info) {
  int64_t call = infoInt(info, "call").value_or(0);
  std::string room = infoString(info, "room");
  if (call <= 0 && room.empty()) return std::nullopt;
  std::string address = HOME;
  // The query has to come before the fragment, because everything after "#" belongs to the
  // fragment. Call 5 in room "dev" gives HOME + "?call=5&acc=1#dev".
  if (call > 0) address += "?call=" + std::to_string(call) + "&acc=1";
  if (!room.empty()) address += "#" + room;
  return address;
}

}  // namespace nurisol
