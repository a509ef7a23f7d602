// Draws a Screen as an SVG picture of a terminal window: the cells in a
// monospace font on a dark background, ESC[...m colours, bold, underline and
// reverse as an xterm shows them, and the cursor as a block.
#pragma once

#include <string>

#include "tests/pty/ptyscreen.h"

namespace ptyh {

struct SvgOptions {
  std::string title;       // the window's title bar; none when empty
  bool cursor = true;
  int rows = 0;            // the first rows only (0: up to the last that is not blank)
};

std::string toSvg(const Screen &screen, const SvgOptions &opt = {});

}  // namespace ptyh
