#include "delivery/poll.h"

#include <algorithm>
#include <set>

namespace nurisol {

std::string pollAddress(const std::string& API, int64_t last, int64_t cseen) {
  return API + "?a=wait&after=" + std::to_string(last) + "&cseen=" + std::to_string(cseen);
}

AnswerPlan planAnswer(Json answer, int64_t last) {
  AnswerPlan plan;
  // A watermark that is no exact 64-bit id is not stored: asking after a rounded or clamped
  // id would skip messages or wait for ever.
  std::optional<int64_t> max = answer.contains("max") ? asExactInt(answer.at("max")) : std::nullopt;

  std::set<int64_t> callMessages;
  plan.calls = takeObjects(answer, "calls");
  for (const auto& call : plan.calls) callMessages.insert(readInt(call, "msg").value_or(0));

  if (last > 0) {
    for (auto& message : takeObjects(answer, "msgs"))
      if (!callMessages.contains(readInt(message, "id").value_or(0)))
        plan.messages.push_back(std::move(message));
  }
  if (max && *max > last) plan.newLast = max;

  if (auto rd = answer.find("rd"); rd != answer.end() && rd->is_object())
    for (const auto& [room, upTo] : rd->items())
      plan.readMarks.emplace_back(room, asInt(upTo).value_or(0));
  return plan;
}

bool bringsNothing(const AnswerPlan& plan) {
  return plan.calls.empty() && plan.messages.empty() && !plan.newLast && plan.readMarks.empty();
}

PassOutcome classify(int status, bool hasObject) {
  if (status == 401) return PassOutcome::NotLoggedIn;
  if (status == 200 && hasObject) return PassOutcome::Delivered;
  return PassOutcome::Failed;
}

std::chrono::seconds backoff(int failures) {
  return std::chrono::seconds(std::min(3 * static_cast<int64_t>(failures), int64_t{60}));
}

std::chrono::milliseconds pauseAfterAnswer(Clock::duration took, bool nothing) {
  if (took >= kQuickAnswer) return std::chrono::milliseconds(0);
  if (nothing) return kQuickAnswerPause;
  // A clock that went back counts as no time taken.
  took = std::max(took, Clock::duration::zero());
  return std::chrono::ceil<std::chrono::milliseconds>(kQuickAnswer - took);
}

}  // namespace nurisol
