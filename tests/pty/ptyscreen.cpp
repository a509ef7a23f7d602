/*
 * Rebuilds from a program's output bytes the screen that an xterm would show. feed is a state
 * machine whose state lasts between calls, so a sequence may be split anywhere. Plain bytes go
 * through print, which joins UTF-8 sequences, to put, which writes the cell and moves the cursor;
 * finished control sequences go to csi. Characters and attributes lie in two grids of equal size,
 * and a wide character is followed by an empty string in the cell of its right half. The query
 * functions at the end only read these grids.
 */
#include "tests/pty/ptyscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <utf8proc.h>

namespace ptyh {

// At least one row and one column, so that the cursor has a cell to stand on. The grids are built
// from rows_ and cols_, which must be initialised before them.
Screen::Screen(int rows, int cols, bool utf8)
    : rows_(std::max(rows, 1)), cols_(std::max(cols, 1)), utf8_(utf8),
      cells_(rows_, std::vector<std::string>(cols_, " ")),
      attrs_(rows_, std::vector<std::string>(cols_)) {}

// Cuts or adds at the bottom and on the right, without rewrapping lines. Going from 24 rows to 10
// keeps rows 0 to 9 and moves a cursor on row 23 to row 9.
void Screen::resize(int rows, int cols) {
  rows_ = std::max(rows, 1);
  cols_ = std::max(cols, 1);
  cells_.resize(rows_, std::vector<std::string>(cols_, " "));
  attrs_.resize(rows_, std::vector<std::string>(cols_));
  for (int r = 0; r < rows_; r++) {
    cells_[r].resize(cols_, " ");
    attrs_[r].resize(cols_);
    if (cells_[r][0].empty()) cells_[r][0] = " ";
  }
  row_ = std::min(row_, rows_ - 1);
  col_ = std::min(col_, cols_ - 1);
  wrapPending_ = false;
}

void Screen::feed(std::string_view bytes) {
  for (const char c : bytes) {
    // Unsigned, since bytes from 0x80 on would be negative in a signed char and fail the range
    // tests.
    const auto ch = static_cast<unsigned char>(c);
    switch (state_) {
      case State::Ground:
        if (ch == 0x1b) state_ = State::Esc;
        else if (ch == '\r') col_ = 0, wrapPending_ = false;
        else if (ch == '\n' || ch == '\v' || ch == '\f') lineFeed();
        else if (ch == '\b') col_ = std::max(col_ - 1, 0), wrapPending_ = false;
        else if (ch == '\t') col_ = std::min((col_ / 8 + 1) * 8, cols_ - 1), wrapPending_ = false;
        else if (ch >= 0x20 && ch != 0x7f) print(ch);
        // A control character in the middle of a UTF-8 sequence drops the bytes gathered so far
        // without showing a replacement.
        if (ch < 0x20 || ch == 0x7f) partial_.clear();
        break;                             // other controls: nothing to show
      case State::Esc:
        // Each sequence starts with no parameters, so none are left from one that was cancelled.
        if (ch == '[') state_ = State::Csi, params_.clear(), private_ = false;
        else if (ch == ']') state_ = State::Osc;
        else if (ch >= 0x20 && ch <= 0x2f) state_ = State::EscInter;  // ESC ( B and such
        else state_ = State::Ground;       // ESC 7, ESC =, ...
        break;
      case State::EscInter:
        if (ch >= 0x30) state_ = State::Ground;
        break;
      case State::Csi:
        if (ch >= 0x40 && ch <= 0x7e) {
          state_ = State::Ground;
          // Private sequences such as ESC [ ? 25 l are read to their end and then dropped, so
          // their letters do not land on the screen.
          if (!private_) csi(static_cast<char>(ch));
        } else if (ch >= 0x30 && ch <= 0x3f) {
          if (ch == '?' || ch == '>' || ch == '<' || ch == '=') private_ = true;
          params_ += static_cast<char>(ch);
        } else if (ch == 0x1b) {
          state_ = State::Esc;
        } else if (ch < 0x20 || ch > 0x7e) {
          // CAN, SUB and bytes above 0x7e abandon the sequence. Other control characters are
          // skipped, and the sequence goes on.
          if (ch == 0x18 || ch == 0x1a || ch > 0x7e) state_ = State::Ground;  // cancelled
        }
        break;
      case State::Osc:                     // ends with BEL or ESC backslash
        if (ch == 0x07) state_ = State::Ground;
        else if (ch == 0x1b) state_ = State::OscEsc;
        break;
      case State::OscEsc:
        // Any other byte after ESC belongs to the string again, which is thrown away as it is
        // read.
        state_ = ch == '\\' ? State::Ground : State::Osc;
        break;
    }
  }
}

namespace {
// Gives 1 for ASCII and also for bytes that cannot start a sequence; print tells the two apart by
// the high bit.
size_t seqLength(unsigned char c) {
  return c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC2 && c <= 0xDF ? 2 : 1;
}
}  // namespace

void Screen::print(unsigned char ch) {
  if (!utf8_) {
    put(std::string(1, static_cast<char>(ch)), 1);
    return;
  }
  // The byte that cuts a sequence short is then handled in its own right: E2 82 41 shows a
  // replacement character and "A".
  if (!partial_.empty() && (ch & 0xC0) != 0x80) {
    partial_.clear();
    put("\xEF\xBF\xBD", 1);   // a sequence cut short
  }
  // A stray continuation byte or an invalid first byte.
  if (partial_.empty() && ch >= 0x80 && seqLength(ch) == 1) {
    put("\xEF\xBF\xBD", 1);
    return;
  }
  partial_ += static_cast<char>(ch);
  // The first byte sets the length: E2 82 AC is complete at the third byte, and nothing is shown
  // before that.
  if (partial_.size() < seqLength(static_cast<unsigned char>(partial_[0]))) return;
  utf8proc_int32_t cp;
  const std::string seq = partial_;
  partial_.clear();
  const auto *u = reinterpret_cast<const utf8proc_uint8_t *>(seq.data());
  // The length alone proves little: ED A0 80 has the form of three bytes but encodes a surrogate.
  // utf8proc then returns an error, and one replacement stands for all three.
  if (utf8proc_iterate(u, static_cast<utf8proc_ssize_t>(seq.size()), &cp) != static_cast<utf8proc_ssize_t>(seq.size())) {
    put("\xEF\xBF\xBD", 1);
    return;
  }
  const utf8proc_category_t cat = utf8proc_category(cp);
  const bool mark = cat == UTF8PROC_CATEGORY_MN || cat == UTF8PROC_CATEGORY_ME || cat == UTF8PROC_CATEGORY_CF;
  // Marks take no cell. For the rest the width is held to 1 or 2, so a character reported as 0
  // wide still gets a cell.
  put(seq, mark ? 0 : std::clamp(utf8proc_charwidth(cp), 1, 2));
}

void Screen::clearCell(int r, int c) {
  // Lets callers pass the column next to the cursor without a check of their own.
  if (c < 0 || c >= cols_) return;
  // Half a wide character is no character: both halves go.
  if (cells_[r][c].empty() && c > 0) cells_[r][c - 1] = " ";
  else if (c + 1 < cols_ && cells_[r][c + 1].empty()) cells_[r][c + 1] = " ";
  cells_[r][c] = " ";
  attrs_[r][c].clear();
}

void Screen::put(const std::string &ch, int width) {
  if (width == 0) {
    // A combining mark: on the character left of the cursor.
    int c = wrapPending_ ? col_ : col_ - 1;
    // An empty cell is the right half of a wide character, so the mark goes one further left, to
    // the character itself. With nothing to its left, the mark is dropped.
    if (c >= 0 && cells_[row_][c].empty()) --c;
    if (c >= 0) cells_[row_][c] += ch;
    return;
  }
  // A wide character does not fit into the last column: at column 79 of 80, 79 + 2 > 80 sends it
  // to the next row.
  if (wrapPending_ || col_ + width > cols_) {
    col_ = 0;
    lineFeed();
  }
  // Clears first, so that overwriting one half of a wide character does not leave the other half
  // behind.
  clearCell(row_, col_);
  if (width == 2) clearCell(row_, col_ + 1);
  cells_[row_][col_] = ch;
  attrs_[row_][col_] = attr_;
  if (width == 2) {
    cells_[row_][col_ + 1] = "";
    attrs_[row_][col_ + 1] = attr_;
  }
  // The wrap is put off until the next character. After 80 characters in 80 columns the cursor is
  // still at 79, so a CR LF that follows does not leave an empty row.
  if (col_ + width >= cols_) {
    col_ = cols_ - 1;
    wrapPending_ = true;
  } else {
    col_ += width;
  }
}

// Keeps the column, as returning to the left is the business of CR. On the last row the top row is
// lost for good and the cursor stays where it is.
void Screen::lineFeed() {
  wrapPending_ = false;
  if (row_ < rows_ - 1) {
    row_++;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(cols_, " ");
  attrs_.erase(attrs_.begin());
  attrs_.emplace_back(cols_);
}

// A missing or empty parameter gives def: in "5;;7" they are 5, def and 7. An explicit 0 comes
// back as 0, and atoi stops at the next ";".
int Screen::param(size_t i, int def) const {
  size_t start = 0;
  for (size_t k = 0; k < i; k++) {
    start = params_.find(';', start);
    if (start == std::string::npos) return def;
    start++;
  }
  if (start >= params_.size() || params_[start] == ';') return def;
  return std::atoi(params_.c_str() + start);
}

// to is exclusive. Erased cells lose their attributes, and a wide character cut by either end goes
// as a whole.
void Screen::erase(int r, int from, int to) {
  for (int c = std::max(from, 0); c < std::min(to, cols_); c++) clearCell(r, c);
}

void Screen::csi(char final) {
  // A count of 0 moves by one, the same as no count.
  const int n = std::max(param(0, 1), 1);
  switch (final) {
    // Leaves without clearing wrapPending_: a colour change after the last column must not cancel
    // the wrap that is due.
    case 'm': sgr(); return;
    case 'H': case 'f':
      // Positions count from 1 and are held to the screen: "5;10" becomes row 4, column 9, and 999
      // the last row.
      row_ = std::clamp(param(0, 1), 1, rows_) - 1;
      col_ = std::clamp(param(1, 1), 1, cols_) - 1;
      break;
    case 'A': row_ = std::max(row_ - n, 0); break;
    case 'B': row_ = std::min(row_ + n, rows_ - 1); break;
    case 'C': col_ = std::min(col_ + n, cols_ - 1); break;
    case 'D': col_ = std::max(col_ - n, 0); break;
    case 'G': col_ = std::clamp(param(0, 1), 1, cols_) - 1; break;
    case 'K': {
      const int mode = param(0, 0);
      // Mode 0 runs from the cursor to the end, mode 1 from the start through the cursor, and any
      // other takes the whole row.
      erase(row_, mode == 0 ? col_ : 0, mode == 1 ? col_ + 1 : cols_);
      break;
    }
    case 'J': {
      const int mode = param(0, 0);
      if (mode == 0) {
        erase(row_, col_, cols_);
        for (int r = row_ + 1; r < rows_; r++) erase(r, 0, cols_);
      } else if (mode == 1) {
        for (int r = 0; r < row_; r++) erase(r, 0, cols_);
        erase(row_, 0, col_ + 1);
      } else {                             // 2 and 3: all; the cursor stays
        for (int r = 0; r < rows_; r++) erase(r, 0, cols_);
      }
      break;
    }
    default: return;                       // not drawn: ignored
  }
  wrapPending_ = false;
}

// Keeps the parameters as text and adds them up: "1" and then "31" give "1;31". An empty or zero
// parameter starts over, so "0;7" leaves "7".
void Screen::sgr() {
  size_t start = 0;
  while (true) {
    size_t end = params_.find(';', start);
    const std::string p = params_.substr(start, end == std::string::npos ? end : end - start);
    if (p.empty() || p.find_first_not_of('0') == std::string::npos) attr_.clear();
    else attr_ += (attr_.empty() ? "" : ";") + p;
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

// A position in the result is a byte offset, which differs from the column once a character is
// wide or has several bytes.
std::string Screen::row(int r) const {
  std::string s;
  if (r >= 0 && r < rows_)
    for (const std::string &c : cells_[r]) s += c;
  return s;
}

std::string Screen::line(int r) const {
  std::string s = row(r);
  // For a row of blanks find_last_not_of gives npos, and npos + 1 is 0, so everything is erased.
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

std::vector<std::string> Screen::lines() const {
  std::vector<std::string> out;
  for (int r = 0; r < rows_; r++) out.push_back(line(r));
  return out;
}

// Empty rows at the bottom are dropped, those between lines of text stay.
std::string Screen::text() const {
  std::vector<std::string> ls = lines();
  while (!ls.empty() && ls.back().empty()) ls.pop_back();
  std::string out;
  for (size_t i = 0; i < ls.size(); i++) out += (i ? "\n" : "") + ls[i];
  return out;
}

// Searches the untrimmed rows, so a text ending in a blank, such as a prompt, can match. Text that
// runs over into the next row does not.
bool Screen::contains(std::string_view s) const {
  for (int r = 0; r < rows_; r++)
    if (row(r).find(s) != std::string::npos) return true;
  return false;
}

std::string Screen::attr(int r, int c) const {
  return r >= 0 && r < rows_ && c >= 0 && c < cols_ ? attrs_[r][c] : std::string();
}

// An empty result means either a position off the screen or the right half of a wide character.
std::string Screen::cell(int r, int c) const {
  return r >= 0 && r < rows_ && c >= 0 && c < cols_ ? cells_[r][c] : std::string();
}

std::string Screen::dump() const {
  std::string out = "screen " + std::to_string(rows_) + "x" + std::to_string(cols_) + ", cursor at row " +
                    std::to_string(row_) + " col " + std::to_string(col_) + ":\n";
  // Leaves out empty rows at the bottom, but not the cursor's row or any above it.
  int last = rows_ - 1;
  while (last > row_ && line(last).empty()) last--;
  for (int r = 0; r <= last; r++) {
    char num[16];
    std::snprintf(num, sizeof num, "%2d", r);
    out += std::string(num) + (r == row_ ? ">|" : " |") + visible(line(r)) + "|\n";
  }
  return out;
}

// Works byte by byte, so ESC becomes \x1b and a UTF-8 character one escape for each of its bytes.
// A backslash is not doubled, which makes the result fit for reading but not for turning back.
std::string visible(std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  std::string out;
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (u < 0x20 || u >= 0x7f) out += std::string("\\x") + hex[u >> 4] + hex[u & 15];
    else out += c;
  }
  return out;
}

}  // namespace ptyh
