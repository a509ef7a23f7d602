// Starting the shell in a pseudo-terminal and running lines at its prompt.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/pty/ptyharness.h"

namespace ptyh {

// Starts the shell with the options and waits until it reads keys.
inline testing::AssertionResult startShell(PtySession &s, std::vector<std::string> args,
                                    const Options &opt = {}) {
  args.insert(args.begin(), tovdos());
  if (auto r = s.start(args, opt); !r) return r;
  if (auto r = s.waitForText("tovdos"); !r) return r;
  return s.waitForRawMode();
}

// The screen line that holds text, or -1.
inline int rowOf(const PtySession &s, const std::string &text) {
  for (int r = 0; r < s.screen().rows(); ++r) {
    if (s.screen().line(r).find(text) != std::string::npos) return r;
  }
  return -1;
}

// Types a line and waits for the next prompt (the given prompt text on a
// line below the one typed).
inline testing::AssertionResult run(PtySession &s, const std::string &line, const std::string &prompt = "$ ") {
  const size_t mark = s.output().size();
  if (auto r = s.send(line + key::Enter); !r) return r;
  if (auto r = s.waitForOutput("\n", mark); !r) return r;
  const size_t after = s.output().find('\n', mark);
  if (auto r = s.waitForOutput(prompt, after); !r) return r;
  return s.waitForRawMode();
}

// Waits until the line being edited (the cursor's line, blanks at the end
// dropped) reads "$ " and text.
inline testing::AssertionResult editing(PtySession &s, const std::string &text) {
  const std::string want = text.empty() ? "$" : "$ " + text;
  return s.waitUntil([&] { return s.screen().line(s.screen().cursorRow()) == want; },
                     "the edited line \"" + want + "\"");
}

}  // namespace ptyh
