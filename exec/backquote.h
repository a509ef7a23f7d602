// Back-quoted commands and brace groups.
#pragma once

#include "foundation/commandtext.h"
#include "foundation/zustring.h"

class TovdosShell;

// The option backquote is set: back-quoted commands run, and their text is
// no separator, pipe or redirection of the line around them.
bool backquotesOn();
// p stands after an opening back-quote in text; the command's output, folded
// into blanks, is appended to out; p is left on the closing back-quote. 0, -1
// when out reaches limit, or -2 after a message when the command could not
// be run (no temporary file, back-quotes nested too deep).
int captureBackquote(const CommandText &text, const char *&p, ZuString &out, int limit, TovdosShell &shell);
// Rewrites line with every word's brace groups expanded: 0. An expansion too
// long for a string leaves the line as it was, after a message: -1.
int brace_expand(ZuString &line);
// 0 no group, 1 group without comma, -1 unclosed, else the number of alternatives.
int strfork(const char *word, ZuString &out);
