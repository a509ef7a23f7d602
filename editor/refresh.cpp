// The one way the edit line reaches the screen. The editing functions change
// the buffer, the cursor and the window; refresh() lays out what the edit
// area must show from that state, compares it with what it drew last and
// writes only the columns that differ. Laying out walks the window, not the
// line, so a key costs the visible text at any line length.
#include <cstring>
#include <string>
#include <vector>

#include "editor/getline.h"
#include "foundation/encoding.h"

// Wrapped rows start out empty: the rows below the prompt are blank.
void GetLine::drawnBlank() {
  if (wrapping()) drawn.clear();
  else drawn.assign(width > 0 ? width : 0, " ");
  drawnCursor = 0;
  wrapPending = false;
}

// No column of a layout holds a control byte: every column differs.
void GetLine::drawnUnknown() {
  if (wrapping()) drawn.clear();
  else drawn.assign(width > 0 ? width : 0, "\x01");
  drawnCursor = 0;
  wrapPending = false;
}

// One entry per column of the window: a character's bytes on its first
// column, nothing on the further columns of a wide one. A character cut by
// an edge shows '^' on its part at the left edge and '$' on its part at the
// right; the seal covers the columns right of the cursor.
void GetLine::layout(std::vector<std::string> &cols, int &cursor) const {
  const int w = width > 0 ? width : 0;
  cols.assign(w, " ");
  const int at = column(pos);
  cursor = at - offset;
  int i = pos < buffer.len ? buffer.charStart(pos) : buffer.len;
  int col = at;
  while (col > offset && i > 0) {
    i = buffer.charStart(i - 1);
    col -= shown(i);
  }
  std::string text;
  bool inWindow = false;   // some text reaches into the window
  for (; i < buffer.len && col < offset + w; i += buffer.charCells(i)) {
    text.clear();
    const int cw = shown(i, &text);
    const int c = col - offset;
    if (c + cw > 0) inWindow = true;
    if (c >= 0 && c + cw <= w) {
      cols[c] = text;
      for (int k = 1; k < cw; ++k) cols[c + k].clear();
    } else {
      for (int k = c < 0 ? 0 : c; k < c + cw && k < w; ++k) cols[k] = c < 0 ? "^" : "$";
    }
    col += cw;
  }
  // Text cut at the left edge shows a mark there whatever the character:
  // the character at the edge shows as cut.
  if (offset > 0 && w > 1 && cols[0] != "^" && inWindow) {
    cols[0] = "^";
    for (int k = 1; k < w && cols[k].empty(); ++k) cols[k] = "^";
  }
  // A window narrower than a character (<XX> is four columns) may leave
  // the cursor outside it: it stays at the nearer edge.
  cursor = cursor < 0 ? 0 : cursor > w ? w : cursor;
  if (sealText.empty()) return;
  int c = cursor;
  for (const char *p = sealText.c_str(); *p && c < w;) {
    const int n = ZuEncoding::utf8() ? ZuEncoding::charLen(p) : 1;
    text.clear();
    const int cw = showText(p, n, &text);
    if (cw <= 0 || c + cw > w) break;
    cols[c] = text;
    for (int k = 1; k < cw; ++k) cols[c + k].clear();
    c += cw;
    p += n;
  }
  // The rest of a wide character the seal half covers is blank.
  for (int k = c; k < w && cols[k].empty(); ++k) cols[k] = " ";
  cursor = c;
}

void GetLine::moveTo(int target) {
  if (drawnCursor > target) {
    putbs(drawnCursor - target);
  } else {
    for (int c = drawnCursor; c < target; ++c)
      for (const char ch : drawn[c]) putchr(static_cast<unsigned char>(ch));
  }
  drawnCursor = target;
}

void GetLine::refresh() {
  if (wrapping()) {
    refreshRows();
    return;
  }
  if (static_cast<int>(drawn.size()) != (width > 0 ? width : 0)) drawnBlank();
  int cursor = 0;
  layout(laidOut, cursor);
  const int w = static_cast<int>(laidOut.size());
  int a = 0, b = w;
  while (a < w && laidOut[a] == drawn[a]) ++a;
  while (b > a && laidOut[b - 1] == drawn[b - 1]) --b;
  if (a < b) {
    // Whole characters only: the terminal cannot start or end in the
    // middle of a wide one.
    while (a > 0 && (laidOut[a].empty() || drawn[a].empty())) --a;
    while (b < w && (laidOut[b].empty() || drawn[b].empty())) ++b;
    moveTo(a);
    for (int c = a; c < b; ++c)
      for (const char ch : laidOut[c]) putchr(static_cast<unsigned char>(ch));
    drawnCursor = b;
  }
  drawn.swap(laidOut);
  moveTo(cursor);
}

// ---- the display primitives, on the refresh path --------------------------

void GetLine::repaint_after(int) { refresh(); }

int GetLine::insertHere(const char *s) {
  const int n = buffer.insert(s, pos);
  if (n == 0) return 0;
  pos += n;
  // The cursor stands right of the text, at the window's edge at most.
  const int to = column(pos);
  if (to >= offset + width) offset = to - width;
  refresh();
  return n;
}

void GetLine::replace_all_repaint(const char *s) {
  buffer.replace(0, buffer.len, s);
  pos = buffer.len;
  const int end = column(pos);
  offset = end + 1 >= width ? end - (width - 1) : 0;
  refresh();
}

int GetLine::printSeal(const char *s, int) {
  if (!s) s = "";
  const int sl = showText(s, static_cast<int>(std::strlen(s)));
  const int col = column(pos);
  if (offset + width < col + sl) offset = col + sl - width > 0 ? col + sl - width : 0;
  if (offset > col) offset = col;
  sealText = s;
  refresh();
  return drawnCursor - (col - offset);
}

void GetLine::eraseSeal(int) {
  sealText.clear();
  const int col = column(pos);
  if (offset > col) offset = col;
  refresh();
}

// ---- wrapped lines ----------------------------------------------------------

int GetLine::firstColumn() const {
  const int p = rowWidth - (width + 1);
  return p > 0 && p < rowWidth ? p : 0;
}

// The whole line, row after row: a character that does not fit at the end
// of a row starts the next one, blanks filling the row.
void GetLine::layoutRows(std::vector<std::string> &cells, int &cursor) const {
  const int s = rowWidth, p = firstColumn();
  cells.clear();
  cursor = -1;
  std::string text;
  int f = p;
  const auto place = [&](const std::string &t, int w) {
    if (w > s) w = s;
    if (f % s + w > s)
      while (f % s != 0) cells.emplace_back(" "), ++f;
    cells.push_back(t);
    for (int k = 1; k < w; ++k) cells.emplace_back();
    f += w;
  };
  for (int i = 0; i < buffer.len; i += buffer.charCells(i)) {
    text.clear();
    const int w = shown(i, &text);
    if (i == pos) {
      // Where the character lands, also when it goes to the next row.
      if (f % s + w > s) cursor = f + (s - f % s) - p;
      else cursor = f - p;
    }
    place(text, w);
  }
  if (cursor < 0) cursor = f - p;
  if (sealText.empty()) return;
  // The seal covers the cells from the cursor on.
  const std::vector<std::string> under(cells);
  cells.resize(std::min<size_t>(cursor, cells.size()), " ");
  while (static_cast<int>(cells.size()) < cursor) cells.emplace_back(" ");
  f = p + cursor;
  for (const char *q = sealText.c_str(); *q;) {
    const int n = ZuEncoding::utf8() ? ZuEncoding::charLen(q) : 1;
    text.clear();
    const int w = showText(q, n, &text);
    if (w > 0) place(text, w);
    q += n;
  }
  const size_t sealEnd = cells.size();
  for (size_t k = sealEnd; k < under.size(); ++k) cells.push_back(k == sealEnd && under[k].empty() ? " " : under[k]);
  cursor = static_cast<int>(sealEnd);
}

// From the cell the cursor stands at to `cell`, by rows and columns.
void GetLine::moveRowsTo(int cell) {
  const int s = rowWidth, p = firstColumn();
  const auto put = [&](const std::string &t) {
    for (const char c : t) putchr(static_cast<unsigned char>(c));
  };
  int row, col;
  if (wrapPending) {
    putchr('\r');
    row = (p + drawnCursor - 1) / s;
    col = 0;
    wrapPending = false;
  } else {
    row = (p + drawnCursor) / s;
    col = (p + drawnCursor) % s;
  }
  const int toRow = (p + cell) / s, toCol = (p + cell) % s;
  if (toRow < row) put("\x1b[" + std::to_string(row - toRow) + "A");
  for (; row < toRow; ++row) {
    put("\r\n");
    col = 0;
  }
  if (toCol == 0 && col != 0) putchr('\r');
  else if (toCol < col) put("\x1b[" + std::to_string(col - toCol) + "D");
  else if (toCol > col) put("\x1b[" + std::to_string(toCol - col) + "C");
  drawnCursor = cell;
}

void GetLine::refreshRows() {
  offset = 0;
  int cursor = 0;
  layoutRows(laidOut, cursor);
  const size_t textEnd = laidOut.size();
  if (laidOut.size() < drawn.size()) laidOut.resize(drawn.size(), " ");
  if (drawn.size() < laidOut.size()) drawn.resize(laidOut.size(), " ");
  const int n = static_cast<int>(laidOut.size());
  int a = 0, b = n;
  while (a < n && laidOut[a] == drawn[a]) ++a;
  while (b > a && laidOut[b - 1] == drawn[b - 1]) --b;
  if (a < b) {
    while (a > 0 && (laidOut[a].empty() || drawn[a].empty())) --a;
    while (b < n && (laidOut[b].empty() || drawn[b].empty())) ++b;
    moveRowsTo(a);
    for (int c = a; c < b; ++c)
      for (const char ch : laidOut[c]) putchr(static_cast<unsigned char>(ch));
    drawnCursor = b;
    wrapPending = b > 0 && (firstColumn() + b) % rowWidth == 0;
  }
  // Blanks past the text's end are not kept: the rows shrink with it.
  laidOut.resize(textEnd, " ");
  drawn.swap(laidOut);
  // At the end of a full row the cursor goes to the start of the next.
  if (drawnCursor != cursor || wrapPending) moveRowsTo(cursor);
}

void GetLine::leaveLine() {
  if (!wrapping()) return;
  const int end = static_cast<int>(drawn.size());
  // A line that fills its last row: the line break that follows makes the
  // row below, so the cursor stays on the last row instead of wrapping.
  const int to = end > 0 && (firstColumn() + end) % rowWidth == 0 ? end - 1 : end;
  if (drawnCursor != to) moveRowsTo(to);
}
