/*
 * Writes the text from tovdosBanner to standard output and returns 0.
 */
#include <cstdio>

#include "shell/banner.h"

int main() {
  std::fputs(tovdosBanner(), stdout);
  return 0;
}
