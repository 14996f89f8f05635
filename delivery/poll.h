// The long-poll protocol: what one answer asks the app to do, and how the loop paces itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/loose_json.h"

namespace nurisol {

// API + "?a=wait&after=" + last + "&cseen=" + cseen.
std::string pollAddress(const std::string& API, int64_t last, int64_t cseen);

// The work one 200 answer carries: calls, messages and read marks are applied in that order,
// and the watermark is stored once they are.
struct AnswerPlan {
  std::vector<Json> calls;                                 // every call record, to ringCall
  std::vector<Json> messages;                              // records to notifyMsg
  std::optional<int64_t> newLast;                          // set when the watermark moves forward
  std::vector<std::pair<std::string, int64_t>> readMarks;  // room, read-up-to id
};

// Messages are held back while `last` is 0 or less (a fresh install must not replay history),
// and a message that stands for a call in the same answer is left to the call alert. The
// records are moved out of `answer`, never copied.
AnswerPlan planAnswer(Json answer, int64_t last);

// True when the answer asks for nothing at all: no call, message or read mark, and the
// watermark stays.
bool bringsNothing(const AnswerPlan& plan);

enum class PassOutcome { Delivered, NotLoggedIn, Failed };

PassOutcome classify(int status, bool hasObject);

// Pause after `failures` failed passes in a row: 3 s more each time, at most 60 s.
std::chrono::seconds backoff(int failures);

// The fixed pause while nobody is logged in.
inline constexpr std::chrono::seconds kLoginPause{30};

// A long poll is held by the server until there is news. An answer with nothing in it that
// came back sooner than kQuickAnswer means the server does not hold: wait kQuickAnswerPause
// before asking again rather than asking in a tight loop.
inline constexpr std::chrono::seconds kQuickAnswer{1};
inline constexpr std::chrono::seconds kQuickAnswerPause{1};

// The pause (before scaling) after a delivered answer that took `took`. An answer with news
// in it may come quickly, but a server that answers at once every time, news or not, must
// not be asked more than once a second: any quick answer waits out the rest of that second
// (rounded up to whole milliseconds), and one with nothing in it the whole kQuickAnswerPause.
std::chrono::milliseconds pauseAfterAnswer(Clock::duration took, bool nothing);

}  // namespace nurisol
