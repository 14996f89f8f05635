#include "platform/resident_pages.h"

#include <gtest/gtest.h>

namespace nurisol {
namespace {

TEST(ResidentPages, OnlyReadOnlyMappingsOfFilesMayBeDropped) {
  struct Case {
    const char* line;
    bool mayDrop;
  };
  const Case cases[] = {
      {"7f10a000-7f10c000 r-xp 00001000 08:01 1311 /usr/lib/x86_64-linux-gnu/libc.so.6", true},
      {"7f10a000-7f10c000 r--p 00000000 08:01 1311 /usr/lib/x86_64-linux-gnu/libc.so.6", true},
      {"7f10a000-7f10c000 r--s 00000000 08:01 99 /var/cache/fontconfig/x.cache-9", true},
      // written by the process: its relocated data or its own state
      {"7f10a000-7f10c000 rw-p 00021000 08:01 1311 /usr/lib/x86_64-linux-gnu/libc.so.6", false},
      {"7f10a000-7f10c000 rw-s 00000000 00:05 77 /memfd:wayland-shm (deleted)", false},
      // no file to read them back from
      {"55d0e000-55d2f000 rw-p 00000000 00:00 0 [heap]", false},
      {"7ffd1000-7ffd3000 r-xp 00000000 00:00 0 [vdso]", false},
      {"7f10a000-7f10c000 r--p 00000000 00:00 0 ", false},
      {"7f10a000-7f10c000 ---p 00000000 08:01 1311 /usr/lib/libx.so", false},
      // not a line of the table
      {"", false},
      {"zz-7f10c000 r--p 00000000 08:01 1311 /usr/lib/libx.so", false},
      {"7f10c000-7f10a000 r--p 00000000 08:01 1311 /usr/lib/libx.so", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(fileBackedReadOnly(c.line).has_value(), c.mayDrop);
  }
  auto range = fileBackedReadOnly("7f10a000-7f10c000 r-xp 00001000 08:01 1311 /usr/lib/l.so");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->start, 0x7f10a000u);
  EXPECT_EQ(range->end, 0x7f10c000u);
}

TEST(ResidentPages, PagingOutKeepsTheProcessWorking) {
  // The code running this test is among the pages handed over: it must come back when touched.
  EXPECT_GT(pageOutWhatOnlyThisProcessReads(), 0);
  EXPECT_EQ(fileBackedReadOnly("7f10a000-7f10c000 r-xp 0 08:01 1 /l.so").has_value(), true);
}

}  // namespace
}  // namespace nurisol
