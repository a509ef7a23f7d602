/*
 * Takes the width from the first source that gives a positive number.
 */
#include "io/screen.h"

#include <cstdlib>

#include "foundation/zuhash.h"
#include "platform/host.h"

int screenWidth() {
  if (const ZuString *v = properties.getString("width")) {
    // Text without a leading number, such as "abc", gives 0 and falls through.
    const int n = std::atoi(v->chars());
    if (n > 0) return n;
  }
  const int cols = host::terminalColumns();
  return cols > 0 ? cols : 80;
}
