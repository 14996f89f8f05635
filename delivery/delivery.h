// Background delivery: the long poll with the page's session cookies, message and call
// notifications, and read marks from other devices.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "base/config.h"
#include "base/loose_json.h"
#include "platform/cookie_store.h"
#include "platform/defaults.h"
#include "platform/dock.h"
#include "platform/http_client.h"
#include "platform/main_queue.h"
#include "platform/notification_center.h"
#include "platform/threads.h"

namespace nurisol {

// What delivery needs from the application. Each is called on the main thread.
class DeliveryHost {
 public:
  virtual ~DeliveryHost() = default;
  // True when the user is looking at the app: active, main window shown and not minimised.
  virtual bool userIsLooking() = 0;
  // One more unread message was notified.
  virtual void addUnread() = 0;
  // Only this many message notifications are left: lower the unread count to it, if higher.
  virtual void lowerUnreadTo(int64_t count) = 0;
};

// A poll answer larger than this is a failure: real answers are far smaller.
inline constexpr size_t kPollBodyLimit = 8 << 20;

// The outcome of one authenticated GET: the HTTP status (0 without a response, 401 without
// a session cookie) and the body when it is a JSON object.
struct GetResult {
  int status = 0;
  std::optional<Json> object;
};

struct DeliveryFacilities {
  MainQueue& queue;
  Defaults& defaults;
  CookieStore& cookies;
  NotificationCenter& notifications;
  Dock& dock;
  HttpClient& http;
  Threads& threads;
};

// What a pass is timed with; tests pass their own.
using SteadyClock = std::function<std::chrono::steady_clock::time_point()>;
inline std::chrono::steady_clock::time_point steadyNow() {
  return std::chrono::steady_clock::now();
}

class Delivery {
 public:
  Delivery(const Config& config, const Delays& delays, DeliveryFacilities facilities,
           DeliveryHost& host, SteadyClock clock = steadyNow);

  // Starts the poll thread, which runs `loop` for the life of the process.
  void start();
  // Ends the poll loop after its current pass.
  void stop() { running = false; }

  // Poll thread only: the loop, one pass of it (returns the pause after it), and what a pass
  // does with an answer.
  void loop();
  std::chrono::milliseconds pollPass(int& failures);
  GetResult get(const std::string& address,
                std::chrono::seconds timeout = std::chrono::seconds(45));
  void notifyMsg(const Json& record);
  bool appVisible();
  void ringCall(const Json& record);
  void clearRoom(const std::string& room, int64_t upTo);

  // The Cookie header for the service from the page's cookie store. Returns at once; the
  // completion runs later on the main thread. Callable from any thread.
  void cookieHeader(std::function<void(std::string)> completion);

 private:
  int64_t storedLast() const;

  const Config& config;
  const Delays delays;
  DeliveryFacilities platform;
  DeliveryHost& host;
  SteadyClock clock;
  std::atomic<bool> running{true};
  int64_t cseen = 0;       // poll thread only
  std::set<int64_t> rung;  // poll thread only
};

}  // namespace nurisol
