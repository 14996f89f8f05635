#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace nurisol {

enum class NotificationSound { Silent, Default, Critical };

// User information: string keys with string or 64-bit integer values.
using UserInfoValue = std::variant<std::string, int64_t>;
using UserInfo = std::map<std::string, UserInfoValue>;

struct NotificationRequest {
  std::string identifier;  // "m" + message id, "c" + call id
  std::string title;
  std::string body;
  NotificationSound sound = NotificationSound::Silent;  // Critical also means urgent
  bool urgent = false;  // stays on screen until answered (urgency 2)
  std::string thread;                                   // the room key; empty for calls
  UserInfo userInfo;
  bool operator==(const NotificationRequest&) const = default;
};

struct DeliveredNotification {
  std::string identifier;
  std::string thread;
  UserInfo userInfo;
  bool operator==(const DeliveredNotification&) const = default;
};

// The desktop's notification service.
// Contract: call on the main thread; completions and the response handler run on the main
// thread. Every call returns at once; nothing blocks. Requests are delivered at once; posting an
// identifier again replaces the earlier one. A listing requested after `remove` no longer holds
// what was removed. Without a notification service, requests wait in
// the order they were made and are shown when one starts; meanwhile they are listed, and
// `remove` drops them unshown.
class NotificationCenter {
 public:
  virtual ~NotificationCenter() = default;
  // Asks for permission to show alerts, sounds and badges. The answer is not reported:
  // posting goes on whatever the user chose.
  virtual void requestAuthorization() = 0;
  // Called with the user information of each notification the user clicks.
  virtual void setResponseHandler(std::function<void(const UserInfo&)> handler) = 0;
  virtual void post(const NotificationRequest& request) = 0;
  virtual void getDelivered(std::function<void(std::vector<DeliveredNotification>)> done) = 0;
  virtual void remove(const std::vector<std::string>& identifiers) = 0;
};

}  // namespace nurisol
