// Feeds arbitrary bytes through everything a poll answer goes through before it reaches the
// platform: decoding, the answer plan, and the notification content of every record.
#include <cstddef>
#include <cstdint>
#include <string>

#include "delivery/notify.h"
#include "delivery/poll.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nurisol;
  auto answer = decodeObject(std::string(reinterpret_cast<const char*>(data), size));
  if (!answer) return 0;
  for (int64_t last : {int64_t{0}, int64_t{1}}) {
    AnswerPlan plan = planAnswer(*answer, last);
    for (const auto& call : plan.calls) callNotification(call, "누리솔");
    for (const auto& message : plan.messages) messageNotification(message);
  }
  return 0;
}
