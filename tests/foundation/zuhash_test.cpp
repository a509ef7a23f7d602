#include "foundation/zuhash.h"

#include <gtest/gtest.h>

TEST(ZuHash, HashValues) {
  EXPECT_EQ(ZuString::hashValue("abc"), 291u);
  EXPECT_EQ(ZuString::hashValue("PATH"), 868u);
  EXPECT_EQ(ZuStringIC("PATH").hashValue(), 644u);
}
