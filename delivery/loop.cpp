// The long-poll loop: the app's only link to the service outside the page.
#include "delivery/delivery.h"
#include "delivery/poll.h"

namespace nurisol {

int64_t Delivery::storedLast() const {
  auto text = platform.defaults.get("last");
  return text ? parseDecimal(*text).value_or(0) : 0;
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
  GetResult result = get(pollAddress(config.API, last, cseen), std::chrono::seconds(45));
  switch (classify(result.status, result.object.has_value())) {
    case PassOutcome::NotLoggedIn:
      return delays.pause(kLoginPause);  // the failure count stays as it is
    case PassOutcome::Failed:
      return delays.pause(backoff(++failures));
    case PassOutcome::Delivered:
      break;
  }
  AnswerPlan plan = planAnswer(*result.object, last);
  for (const auto& call : plan.calls) ringCall(call);
  for (const auto& message : plan.messages) notifyMsg(message);
  if (plan.newLast) platform.defaults.set("last", std::to_string(*plan.newLast));
  for (const auto& [room, upTo] : plan.readMarks) clearRoom(room, upTo);
  failures = 0;
  return std::chrono::milliseconds(0);
}

}  // namespace nurisol
