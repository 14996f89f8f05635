/*
 * Checks that a ringing call raises the request on dock and tray alike and that activation
 * withdraws it, first with AttentionRequest alone, then through AppDel. The fakes keep the values
 * they were sent in order, so the expected vectors are whole histories.
 */
#include "app/attention_request.h"

#include <gtest/gtest.h>

#include <vector>

#include "app_harness.h"
#include "fakes/fake_platform.h"

namespace nurisol {
namespace {

using Shown = std::vector<bool>;

TEST(AttentionRequestTest, DockAndTrayAskTogetherUntilActivation) {
  fakes::FakePlatform p;
  AttentionRequest attention(p.queue, p.dock, p.tray);
  attention.appActivated();
  // Activation with nothing asked adds no entry, not even a false.
  EXPECT_EQ(p.dock.attention, Shown{});
  attention.callRang();
  attention.callRang();
  EXPECT_EQ(p.dock.attention, (Shown{true, true}));
  attention.appActivated();
  // The second activation finds the request already answered and adds nothing.
  attention.appActivated();
  EXPECT_EQ(p.dock.attention, (Shown{true, true, false}));
  EXPECT_EQ(p.tray.attention, p.dock.attention);
}

// The application's side: delivery's request goes to the dock and the tray, and the shell's
// activation answers it.
TEST(AttentionRequestTest, TheAppAsksForDeliveryAndActivationAnswers) {
  fakes::AppHarness h;
  h.del.applicationDidFinishLaunching();
  // Calling an empty std::function would throw.
  ASSERT_TRUE(h.shell.activationHandler);
  h.shell.activationHandler();
  EXPECT_EQ(h.dock.attention, Shown{});
  h.del.requestAttention();
  EXPECT_EQ(h.dock.attention, Shown{true});
  EXPECT_EQ(h.tray.attention, Shown{true});
  h.shell.activationHandler();
  EXPECT_EQ(h.dock.attention, (Shown{true, false}));
  EXPECT_EQ(h.tray.attention, (Shown{true, false}));
}

}  // namespace
}  // namespace nurisol
