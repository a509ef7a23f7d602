/*
 * Writes a small temporary file and reads it back line by line through FileReader, up to its end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/reader.h"
#include "foundation/writer.h"

TEST(Reader, LinesOfAFile) {
  char path[] = "/tmp/tovdos_rd_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  FILE *f = fdopen(fd, "w");
  // "b" has no newline, yet must still count as a line before the -1.
  std::fputs("a\nb", f);
  std::fclose(f);
  FileReader r(path);
  ZuString line;
  EXPECT_EQ(r.readLine(line), 1);
  EXPECT_STREQ(line.chars(), "a");
  EXPECT_EQ(r.readLine(line), 1);
  EXPECT_STREQ(line.chars(), "b");
  EXPECT_EQ(r.readLine(line), -1);
  std::remove(path);
}
