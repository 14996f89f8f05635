#include "app/attention.h"

#include <gtest/gtest.h>

#include <optional>
#include <tuple>

namespace nurisol {
namespace {

TEST(AttentionTest, ACallAsksUntilTheAppIsActivated) {
  const std::tuple<bool, AttentionEvent, std::optional<bool>> cases[] = {
      {false, AttentionEvent::CallRang, true},
      {true, AttentionEvent::CallRang, true},  // asks again: a tray started since hears of it
      {true, AttentionEvent::Activated, false},
      {false, AttentionEvent::Activated, std::nullopt},  // nothing to answer: nothing said
  };
  for (const auto& [asking, event, after] : cases)
    EXPECT_EQ(attentionAfter(asking, event), after)
        << "asking " << asking << ", event " << static_cast<int>(event);
}

}  // namespace
}  // namespace nurisol
