// How wide the screen is now: the one answer that the editor, the completion
// listing and ls lay out for.
#pragma once

// The option "width" when it is a positive number, else the columns of the
// terminal on standard output (asked again on every call, so that a resize
// is seen), else 80.
int screenWidth();
