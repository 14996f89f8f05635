#include "delivery/delivery.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "delivery/cookies.h"
#include "delivery/notify.h"
#include "delivery/poll.h"

namespace nurisol {

Delivery::Delivery(const Config& config, const Delays& delays, DeliveryFacilities facilities,
                   DeliveryHost& host, DeliveryAccount account, ClockReader clock)
    : config(config),
      delays(delays),
      platform(facilities),
      host(host),
      account(std::move(account)),
      clock(std::move(clock)) {}

void Delivery::start() {
  if (running.exchange(true)) return;
  platform.threads.startDetached([this] { loop(); });
}

void Delivery::stop() {
  requireMainThread(platform.queue, "Delivery::stop");
  stopped = true;
}

// --- the poll thread ---------------------------------------------------------------------------

// cseen, rung, notified and "last" belong to one thread: the first to run the loop or a pass
// becomes it, and a call from any other would race with it.
void Delivery::requirePollThread(const char* operation) {
  requireOffMainThread(platform.queue, operation);
  std::thread::id owner;  // none yet
  if (pollThread.compare_exchange_strong(owner, std::this_thread::get_id())) return;
  if (owner == std::this_thread::get_id()) return;
  std::fprintf(stderr, "nurisol: %s must run on the poll thread\n", operation);
  std::abort();
}

void Delivery::loop() {
  requirePollThread("loop");
  int failures = 0;
  while (!stopped) {
    auto pause = pollPass(failures);
    if (pause.count() > 0) platform.threads.sleepFor(pause);
  }
}

// An unreadable value starts afresh.
int64_t Delivery::storedLast() {
  requirePollThread("storedLast");
  auto text = platform.defaults.get(account.lastKey);
  return text ? parseDecimal(*text).value_or(0) : 0;
}

void Delivery::storeLast(int64_t last) {
  requirePollThread("storeLast");
  if (!stopped) platform.defaults.set(account.lastKey, std::to_string(last));
}

std::chrono::milliseconds Delivery::pollPass(int& failures) {
  requirePollThread("pollPass");
  int64_t last = storedLast();
  auto started = clock();
  GetResult result = get(pollAddress(config.API, last, cseen), std::chrono::seconds(45));
  auto took = clock() - started;
  switch (classify(result.status, result.object.has_value())) {
    case PassOutcome::NotLoggedIn:
      return delays.pause(kLoginPause);  // the failure count stays as it is
    case PassOutcome::Failed:
      return delays.pause(backoff(++failures));
    case PassOutcome::Delivered:
      break;
  }
  AnswerPlan plan = planAnswer(std::move(*result.object), last);
  SortedMessages messages = sortMessages(std::move(plan.messages));
  plan.messages = std::move(messages.fresh);
  // A message sent again is no news; one sent edited is.
  bool nothing = bringsNothing(plan) && messages.edited.empty();
  MainWork work{callsToAlert(std::move(plan.calls)), std::move(plan.messages),
                std::move(messages.edited), std::move(plan.readMarks)};
  // An answer with nothing for the main thread spares it the second hop.
  if (!work.calls.empty() || !work.messages.empty() || !work.edits.empty() ||
      !work.readMarks.empty())
    awaitMain<bool>(platform.queue, "pollPass", [this, &work](auto reply) {
      applyOnMain(std::move(work));
      reply(true);
    });
  // Only once the notifications are posted: a crash before this asks for them again.
  if (plan.newLast) storeLast(*plan.newLast);
  failures = 0;
  return delays.pause(pauseAfterAnswer(took, nothing));
}

// Blocks until the main thread has the answer: it reads the cookies and starts the request
// there, in one hop, and the answer is decoded back here.
GetResult Delivery::get(const std::string& address, std::chrono::seconds timeout) {
  requirePollThread("get");
  struct Reply {
    CookieRead read;
    std::optional<HttpResponse> response;  // set when a request went out
  };
  Reply reply = awaitMain<Reply>(platform.queue, "get", [this, address, timeout](auto done) {
    if (stopped) return done({CookieRead::Failed, std::nullopt});
    readCookieHeader([this, address, timeout, done](std::optional<std::string> header) {
      if (!header) return done({CookieRead::Failed, std::nullopt});
      if (header->empty()) return done({CookieRead::NoSession, std::nullopt});
      platform.http.get({address, std::move(*header), timeout, kPollBodyLimit, std::nullopt},
                        [done](HttpResponse answer) {
                          done({CookieRead::Session, std::move(answer)});
                        });
    });
  });
  bool before = sessionBefore;
  if (reply.read != CookieRead::Failed) sessionBefore = reply.read == CookieRead::Session;
  if (!reply.response) return {statusWithoutSession(reply.read, before), std::nullopt};
  return {reply.response->status, decodeObject(reply.response->body)};
}

std::vector<Json> Delivery::callsToAlert(std::vector<Json> calls) {
  std::vector<Json> alerts;
  for (auto& call : calls)
    if (ringCall(call)) alerts.push_back(std::move(call));
  return alerts;
}

Delivery::SortedMessages Delivery::sortMessages(std::vector<Json> messages) {
  requirePollThread("sortMessages");
  SortedMessages sorted;
  for (auto& message : messages) {
    switch (notified.see(readInt(message, "id").value_or(0),
                         readString(message, "text").value_or(""))) {
      case MessageSeen::First:
        sorted.fresh.push_back(std::move(message));
        break;
      case MessageSeen::Edited:
        sorted.edited.push_back(std::move(message));
        break;
      case MessageSeen::Again:
        break;
    }
  }
  return sorted;
}

bool Delivery::ringCall(const Json& record) {
  requirePollThread("ringCall");
  int64_t id = readInt(record, "id").value_or(0);
  cseen = std::max(cseen, id);
  if (id < 1) return false;
  // Handled once, alert or not: a call the user saw ringing stays handled if the window hides.
  return rung.insert(id).second;
}

// --- the main thread ---------------------------------------------------------------------------

// A read that failed gives the empty header: no session to speak of.
void Delivery::cookieHeader(std::function<void(std::string)> completion) {
  platform.queue.post([this, completion = std::move(completion)]() mutable {
    readCookieHeader([completion = std::move(completion)](std::optional<std::string> header) {
      completion(header.value_or(""));
    });
  });
}

void Delivery::readCookieHeader(std::function<void(std::optional<std::string>)> completion) {
  requireMainThread(platform.queue, "readCookieHeader");
  platform.cookies.getAllCookies([host = config.HOST, completion = std::move(completion)](
                                     std::optional<std::vector<Cookie>> cookies) {
    if (!cookies) return completion(std::nullopt);
    completion(cookieHeaderFor(*cookies, host));
  });
}

// Everything one answer asks for, in one go: the alerts first, then the edits, then the read
// marks.
void Delivery::applyOnMain(MainWork work) {
  if (stopped) return;
  if (!appVisible()) {
    for (const auto& call : work.calls) alertCall(call);
    for (const auto& message : work.messages) notifyMsg(message);
  }
  for (const auto& message : work.edits) editMsg(message);
  for (const auto& [room, upTo] : work.readMarks) clearRoom(room, upTo);
}

NotificationOwner Delivery::owner() { return {account.id, host.accountLabel()}; }

bool Delivery::appVisible() {
  requireMainThread(platform.queue, "appVisible");
  return host.userIsLooking();
}

void Delivery::alertCall(const Json& record) {
  NotificationRequest call = ownedBy(callNotification(record, config.NAME), owner());
  auto request = quietened(call, NotificationKind::Call, host.quietState());
  if (request) platform.notifications.post(*request);
  host.requestAttention();
  platform.queue.after(delays.callWithdrawal, [this, id = call.identifier] {
    if (!stopped) platform.notifications.remove({id});
  });
}

// A muted message is not shown, later neither, but it counts as unread all the same.
void Delivery::notifyMsg(const Json& record) {
  auto request = quietened(ownedBy(messageNotification(record), owner()),
                           NotificationKind::Message, host.quietState());
  if (request) platform.notifications.post(*request);
  host.addUnread();
}

// An edited message's notification says the new text, in place, while it is shown; one the
// user dismissed or a read mark withdrew, or that never showed, stays away. It is no new
// message: no sound, no count.
void Delivery::editMsg(const Json& record) {
  NotificationRequest request = ownedBy(editedMessageNotification(record), owner());
  platform.notifications.getDelivered(
      [this, request = std::move(request)](std::vector<DeliveredNotification> shown) {
        if (stopped) return;
        for (const auto& n : shown)
          if (n.identifier == request.identifier) return platform.notifications.post(request);
      });
}

// Read marks from any device withdraw the room's notifications and lower the badge.
void Delivery::clearRoom(const std::string& room, int64_t upTo) {
  platform.notifications.getDelivered([this, room, upTo](std::vector<DeliveredNotification> all) {
    if (stopped) return;
    auto selected = readMarkSelection(all, room, upTo, account.id);
    if (!selected.empty()) platform.notifications.remove(selected);
    platform.notifications.getDelivered([this](std::vector<DeliveredNotification> left) {
      if (!stopped) host.lowerUnreadTo(messageNotificationsLeft(left, account.id));
    });
  });
}

}  // namespace nurisol
