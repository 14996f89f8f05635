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
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/config.h"
#include "base/loose_json.h"
#include "delivery/notified_ids.h"
#include "delivery/notify.h"
#include "delivery/quiet_rule.h"
#include "platform/cookie_store.h"
#include "platform/defaults.h"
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
  // A call rang while the user was not looking: ask for the user's attention.
  virtual void requestAttention() = 0;
  // Whether the desktop is set not to disturb and whether the user muted the app, now.
  virtual QuietState quietState() = 0;
  // What the notifications say of whose they are: the account's name while there are two or
  // more accounts, else empty.
  virtual std::string accountLabel() = 0;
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
  HttpClient& http;
  Threads& threads;
};

// The defaults key of the newest message id handled (notified, or held back on a fresh
// install); each poll asks for the messages after it.
inline constexpr const char* kLastKey = "last";

// Whose delivery this is: the account's id, and its watermark's defaults key.
struct DeliveryAccount {
  std::string id = "1";
  std::string lastKey = kLastKey;
};

// A pass crosses to the main thread twice: once in `get` for the cookies and the request, once
// to apply what the answer asks for. Everything between runs on the poll thread.
class Delivery {
 public:
  Delivery(const Config& config, const Delays& delays, DeliveryFacilities facilities,
           DeliveryHost& host, DeliveryAccount account = {}, ClockReader clock = Clock::now);

  // Starts the poll thread, which runs the loop until `stop`. Once only.
  void start();
  // The account is gone: nothing more is read, polled, notified or stored, from now on on the
  // main thread; the poll thread ends after the pass under way. The object must outlive it:
  // keep it for the life of the process. Main thread only.
  void stop();

  // Poll thread only: one pass of the loop (returns the pause after it), the GET it makes,
  // and the poll thread's part of a call record (false when it asks for no alert).
  std::chrono::milliseconds pollPass(int& failures);
  GetResult get(const std::string& address,
                std::chrono::seconds timeout = std::chrono::seconds(45));
  bool ringCall(const Json& record);

  // The Cookie header for the service from the page's cookie store. Returns at once; the
  // completion runs later on the main thread. Callable from any thread.
  void cookieHeader(std::function<void(std::string)> completion);

 private:
  // What one answer asks of the main thread, carried there in one hop.
  struct MainWork {
    std::vector<Json> calls;  // new calls only: each alerts unless the user is looking
    std::vector<Json> messages;
    std::vector<Json> edits;  // messages handled before that now say something else
    std::vector<std::pair<std::string, int64_t>> readMarks;
  };
  // An answer's messages: those new to this run, and those handled before, edited since.
  struct SortedMessages {
    std::vector<Json> fresh;
    std::vector<Json> edited;
  };

  void loop();
  void requirePollThread(const char* operation);
  int64_t storedLast();
  void storeLast(int64_t last);
  std::vector<Json> callsToAlert(std::vector<Json> calls);
  SortedMessages sortMessages(std::vector<Json> messages);
  void applyOnMain(MainWork work);

  // Main thread only. The header is nullopt when the cookies could not be read.
  void readCookieHeader(std::function<void(std::optional<std::string>)> completion);
  bool appVisible();
  NotificationOwner owner();
  void alertCall(const Json& record);
  void notifyMsg(const Json& record);
  void editMsg(const Json& record);
  void clearRoom(const std::string& room, int64_t upTo);

  const Config& config;
  const Delays delays;
  DeliveryFacilities platform;
  DeliveryHost& host;
  const DeliveryAccount account;
  ClockReader clock;  // what a pass is timed with
  std::atomic<bool> stopped{false};
  // Set by the first start(): the poll thread was launched and runs until the process ends.
  std::atomic<bool> running{false};
  // The thread that owns cseen, rung, notified, sessionBefore and "last": the first to run a
  // pass or the loop.
  std::atomic<std::thread::id> pollThread{};
  // The highest call id any answer carried; each poll sends it as the calls already seen.
  int64_t cseen = 0;
  // Ids of calls already handled (alerted, or seen while the user looked): each alerts once.
  std::set<int64_t> rung;
  // Messages already handled (notified, or delivered while the user looked): a server that
  // sends a message again gets no second notification and no second count, and one that sends
  // it with another text gets its shown notification updated.
  NotifiedIds notified;
  // The last cookie read that said anything found the session cookie.
  bool sessionBefore = false;
};

}  // namespace nurisol
