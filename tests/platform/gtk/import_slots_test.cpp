// Import slots are written all or none.
#include "platform/gtk/import_slots.h"

#include <gtest/gtest.h>

namespace nurisol::gtk {
namespace {

TEST(ImportSlotsTest, SlotsAreWrittenAllOrNone) {
  int a = 0, b = 0;
  void* slot = &a;
  void* const original = slot;
  EXPECT_FALSE(writeSlots({{&slot, &b}, {reinterpret_cast<void**>(8), &b}}));  // unmapped
  EXPECT_EQ(slot, original);
  EXPECT_TRUE(writeSlots({{&slot, &b}}));
  EXPECT_EQ(slot, &b);
}

}  // namespace
}  // namespace nurisol::gtk
