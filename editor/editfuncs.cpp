// The editing functions that keys are bound to. Each works on the buffer,
// the cursor and the window; refresh() brings the screen in step.
#include <cstring>
#include <string>

#include "editor/console.h"
#include "editor/getline.h"
#include "foundation/encoding.h"
#include "platform/host.h"

namespace {
bool white(char c) { return isWhite(static_cast<unsigned char>(c)); }
}  // namespace

// ---- movement ---------------------------------------------------------------

// n cells back and forth; the window follows by columns.
// Past the left edge the window moves as far as the cursor did.
void GetLine::backward_(int n) {
  const int from = column(pos);
  pos -= n;
  const int to = column(pos);
  if (to < offset) offset = offset - (from - to) > 0 ? offset - (from - to) : 0;
  refresh();
}

// The window shows the character at the cursor whole (or one column after
// the end).
void GetLine::foreward_(int n) {
  pos += n;
  const int need = column(pos) + (pos < buffer.len ? charWidth(pos) : 1);
  if (need - offset >= width) offset = need - width;
  refresh();
}

GetLine::Status GetLine::goto_head(int) {
  offset = 0;
  pos = 0;
  refresh();
  return CONTINUE;
}

GetLine::Status GetLine::goto_tail(int) {
  const int end = column(buffer.len);
  if (end + 1 - offset >= width) offset = end - (width - 1);
  pos = buffer.len;
  refresh();
  return CONTINUE;
}

GetLine::Status GetLine::backward(int) {
  if (pos > 0) backward_(pos - buffer.charStart(pos - 1));
  return CONTINUE;
}

GetLine::Status GetLine::foreward(int) {
  if (pos < buffer.len) foreward_(buffer.charCells(pos));
  return CONTINUE;
}

GetLine::Status GetLine::backward_word(int) {
  int start = 0;
  for (int i = 0; i < pos;) {
    while (i < pos && white(buffer.chars[i])) ++i;
    if (i >= pos) break;
    start = i;
    while (i < pos && !white(buffer.chars[i])) ++i;
  }
  if (pos > start) backward_(pos - start);
  return CONTINUE;
}

GetLine::Status GetLine::foreward_word(int) {
  int i = 0;
  while (pos + i < buffer.len && !white(buffer.chars[pos + i])) ++i;
  while (pos + i < buffer.len && white(buffer.chars[pos + i])) ++i;
  if (i > 0) foreward_(i);
  return CONTINUE;
}

// ---- deletion ---------------------------------------------------------------

void GetLine::savekillring(int from, int to) {
  ZuString text;
  buffer.decode(from, to - from, text);
  Console::writeClipBoard(text.chars(), text.length());
}

GetLine::Status GetLine::erase(int) {
  buffer.erase1(pos);
  refresh();
  return CONTINUE;
}

GetLine::Status GetLine::backspace(int key) {
  if (pos > 0) {
    backward(key);
    erase(key);
  }
  return CONTINUE;
}

GetLine::Status GetLine::erase_line(int) {
  savekillring(pos, buffer.len);
  buffer.erase_line(pos);
  refresh();
  return CONTINUE;
}

GetLine::Status GetLine::erase_before(int) {
  savekillring(0, pos);
  buffer.delroom(0, pos);
  pos = 0;
  offset = 0;
  refresh();
  return CONTINUE;
}

GetLine::Status GetLine::erase_word(int) {
  if (pos == 0) return CONTINUE;
  int start = 0;
  for (int i = 0; i < pos; ++i)
    if (!white(buffer.chars[i]) && (i == 0 || white(buffer.chars[i - 1]))) start = i;
  const int n = pos - start;
  const int from = column(start);
  if (from <= offset) offset = from;
  savekillring(start, pos);
  buffer.delroom(start, n);
  pos -= n;
  refresh();
  return CONTINUE;
}

GetLine::Status GetLine::erase_all(int) {
  pos = 0;
  offset = 0;
  buffer.erase_line(0);
  refresh();
  return CONTINUE;
}

GetLine::Status GetLine::erase_or_listing(int key) {
  return pos == buffer.len ? listing(key) : erase(key);
}

GetLine::Status GetLine::erase_listing_or_bye(int key) {
  if (buffer.len == 0) return bye(key);
  return pos == buffer.len ? listing(key) : erase(key);
}

// ---- insertion --------------------------------------------------------------

GetLine::Status GetLine::insert(int key) {
  const int n = buffer.insert1(key, pos);
  if (n == 0) return CONTINUE;
  pos += n;
  const int need = column(pos) + (pos < buffer.len ? charWidth(pos) : 1);
  if (need - offset > width) offset = need - width;
  refresh();
  return CONTINUE;
}

GetLine::Status GetLine::insert_ctrl(int) { return insert(getkey()); }

GetLine::Status GetLine::yank(int) {
  ZuString text;
  Console::readClipBoard(text);
  insertHere(text.chars());
  return CONTINUE;
}

// Exchanges the character before the cursor with the one at it (the last two
// at the end of the line). The cells move with their kinds, so a control
// character stays one character.
GetLine::Status GetLine::swap_char(int key) {
  if (pos == 0) return CONTINUE;
  int count = 0;
  for (int i = 0; i < buffer.len && count < 2; ++i)
    if (buffer.attrs[i] != 2) ++count;
  if (count < 2) return CONTINUE;
  if (pos == buffer.len) backward(key);
  backward(key);
  const int wa = buffer.charCells(pos);
  const std::string cells(buffer.chars + pos, wa), kinds(buffer.attrs + pos, wa);
  buffer.delroom(pos, wa);
  const int at = pos + buffer.charCells(pos);
  buffer.makeroom(at, wa);   // cannot fail: the cells were just freed
  std::memcpy(buffer.chars + at, cells.data(), wa);
  std::memcpy(buffer.attrs + at, kinds.data(), wa);
  repaint_after(0);
  foreward(key);
  foreward(key);
  return CONTINUE;
}

// ---- history browsing -------------------------------------------------------

// Steps through the history, oldest to newest and then the scratch entry,
// wrapping at both ends; the scratch entry keeps what was typed.
GetLine::Status GetLine::browse(int step) {
  const int n = history.size();
  if (n == 0) return CONTINUE;
  if (history_index == n - 1) {
    ZuString text;
    buffer.decode(text);
    history.set(n - 1, text);
  }
  history_index += step;
  if (history_index < 0) history_index = n - 1;
  else if (history_index >= n) history_index = 0;
  ZuString entry;
  history.get(history_index, entry);
  replace_all_repaint(entry.chars());
  return CONTINUE;
}

GetLine::Status GetLine::previous(int) { return browse(-1); }

GetLine::Status GetLine::next(int) { return browse(+1); }

// ---- history completion -----------------------------------------------------

GetLine::Status GetLine::vz_previous(int key) { return vz_history(key); }

GetLine::Status GetLine::vz_next(int key) { return vz_history(key); }

// Offers the rest of a history line (the cursor in the first word) or of a
// history word (elsewhere) after the cursor; keys bound to vz_previous and
// vz_next step older and newer, any other key takes the offer and does its
// own work.
GetLine::Status GetLine::vz_history(int key) {
  int start = 0, len = 0;
  const ZuString word = current_word(start, len);
  if (history.size() == 0) return CONTINUE;
  int line = history.size() - 1;
  int w = 0;
  int seal = 0;
  const bool lineMode = start == 0;
  ZuString prefix;
  if (lineMode) buffer.decode(prefix);
  else prefix = word;
  ZuString found;
  auto seek = [&](bool older) {
    if (lineMode) {
      const int r = older ? seekLineForward(line, prefix.chars()) : seekLineBackward(line, prefix.chars());
      if (r == 0) found = *history[line];
      return r;
    }
    return older ? seekWordForward(line, w, prefix, found) : seekWordBackward(line, w, prefix, found);
  };
  if (seek(which_command(key) == &GetLine::vz_previous) < 0) return CONTINUE;
  for (;;) {
    // The found text starts with the prefix; the rest is what is offered.
    const int skip = prefix.length() < found.length() ? prefix.length() : found.length();
    const ZuString rest(found.chars() + skip, found.length() - skip);
    seal = printSeal(rest.chars(), seal);
    const int k = getkey();
    const Function f = which_command(k);
    if (f == &GetLine::redraw) {   // a resize is no answer to the offer
      eraseSeal(seal);
      seal = 0;
      redraw(k);
      continue;
    }
    if (k >= 0 && (f == &GetLine::vz_previous || f == &GetLine::vz_next)) {
      if (seek(f == &GetLine::vz_previous) == 0) continue;
      eraseSeal(seal);
      return CONTINUE;
    }
    eraseSeal(seal);
    insertHere(rest.chars());
    return interpret(k);
  }
}

// ---- paste -----------------------------------------------------------------

// What the terminal pastes is text: tabs, ESC, other control characters and
// line breaks go into the line byte for byte, and nothing runs before Enter.
GetLine::Status GetLine::paste(int) {
  std::string text;
  bool resized = false;
  for (;;) {
    const int k = pastedByte();
    if (k < 0 || k == host::pasteEndKey) break;
    if (k == host::resizeKey) {
      resized = true;
    } else if (k >= host::unicodeKeyBase) {   // a front end that hands keys
      char seq[4];
      const int n = ZuEncoding::encodeUtf8(static_cast<char32_t>(k - host::unicodeKeyBase), seq);
      text.append(seq, n);
    } else if (k > 0xFF && k <= 0xFFFF && (k >> 8) != 1) {
      text += static_cast<char>(k >> 8);
      text += static_cast<char>(k & 0xFF);
    } else if (k > 0 && k <= 0xFF) {   // a NUL cannot be part of a line
      if (k == '\r' || k == '\n') pastedBreaks = true;
      text += static_cast<char>(k);
    }
  }
  insertHere(text.c_str());
  if (resized) redraw(host::resizeKey);
  return CONTINUE;
}

// ---- others -----------------------------------------------------------------

GetLine::Status GetLine::cls(int) {
  clear();
  prompt();
  drawnBlank();
  refresh();
  return CONTINUE;
}

GetLine::Status GetLine::enter(int) { return ENTER; }

GetLine::Status GetLine::abort(int) {
  aborted = true;
  buffer.erase_line(0);
  pos = 0;
  return ENTER;
}

GetLine::Status GetLine::bye(int) { return TERMINATE; }

GetLine::Status GetLine::do_nothing(int) { return CONTINUE; }

// The screen changed its width: the line is drawn again in the new window,
// the cursor in view.
GetLine::Status GetLine::redraw(int) {
  if (wrapping()) moveRowsTo(0);
  else putbs(drawnCursor);
  redrawPrompt();
  drawnUnknown();
  const int at = column(pos), end = column(buffer.len);
  if (end < width) offset = 0;
  else if (at < offset) offset = at;
  else if (at - offset >= width) offset = at - (width - 1);
  refresh();
  return CONTINUE;
}
