// The long-poll loop: the app's only link to the service outside the page.
#include "delivery/delivery.h"
#include "delivery/poll.h"

namespace nurisol {

// An unreadable value, or one no real message id reaches (stored by an older build from a
// faulty answer), starts afresh rather than waiting for ever.
int64_t Delivery::storedLast() const {
  auto text = platform.defaults.get("last");
  int64_t last = text ? parseDecimal(*text).value_or(0) : 0;
  return last <= kMaxPlausibleId ? last : 0;
}

void Delivery::loop() {
  if (!running) return;
  int failures = 0;
  while (true) {
    auto pause = pollPass(failures);
    if (pause.count() > 0) platform.threads.sleepFor(pause);
    if (!running) return;
  }
}

std::chrono::milliseconds Delivery::pollPass(int& failures) {
  int64_t last = storedLast();
  auto started = clock();
  GetResult result = get(pollAddress(config.API, last, cseen), std::chrono::seconds(45));
  bool quick = clock() - started < kQuickAnswer;
  switch (classify(result.status, result.object.has_value())) {
    case PassOutcome::NotLoggedIn:
      return delays.pause(kLoginPause);  // the failure count stays as it is
    case PassOutcome::Failed:
      return delays.pause(backoff(++failures));
    case PassOutcome::Delivered:
      break;
  }
  AnswerPlan plan = planAnswer(std::move(*result.object), last);
  for (const auto& call : plan.calls) ringCall(call);
  for (const auto& message : plan.messages) notifyMsg(message);
  if (plan.newLast) platform.defaults.set("last", std::to_string(*plan.newLast));
  for (const auto& [room, upTo] : plan.readMarks) clearRoom(room, upTo);
  failures = 0;
  if (quick && bringsNothing(plan)) return delays.pause(kQuickAnswerPause);
  return std::chrono::milliseconds(0);
}

}  // namespace nurisol
