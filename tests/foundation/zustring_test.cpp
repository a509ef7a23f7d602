#include "foundation/zustring.h"

#include <gtest/gtest.h>

TEST(ZuString, CopyOnWriteIsolatesCopies) {
  ZuString a("  Hello  ");
  ZuString b(a);
  b.trim();
  b.upcase();
  EXPECT_STREQ(a.chars(), "  Hello  ");
  EXPECT_STREQ(b.chars(), "HELLO");
}
