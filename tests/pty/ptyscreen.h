// A tiny terminal screen: enough of a terminal to read back what the shell
// drew. Printable bytes go into cells: by default every byte >= 0x80 is one
// cell, as the shell's own display counts Shift-JIS; a UTF-8 screen takes a
// UTF-8 sequence as one character of its Unicode width (a wide one in two
// cells, a combining mark on the cell before it, a broken sequence as one
// U+FFFD each byte). CR, LF, BS, TAB, ESC[2J, ESC[H, ESC[J, ESC[K and the
// cursor moves act as on an xterm; ESC[...m is kept as the cells' attribute;
// other escape sequences are read whole and ignored.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ptyh {

class Screen {
 public:
  explicit Screen(int rows = 24, int cols = 80, bool utf8 = false);

  void feed(std::string_view bytes);   // sequences may be split across calls

  int rows() const { return rows_; }
  int cols() const { return cols_; }
  int cursorRow() const { return row_; }  // 0-based
  int cursorCol() const { return col_; }

  // A new size, as an xterm takes it: rows and columns cut or added at the
  // bottom and the right, nothing wrapped again.
  void resize(int rows, int cols);
  bool utf8() const { return utf8_; }

  std::string row(int r) const;        // the whole row, blanks included
  std::string line(int r) const;       // the row without trailing blanks
  std::vector<std::string> lines() const;
  std::string text() const;            // lines joined by "\n", empty ones at the end dropped
  bool contains(std::string_view s) const;  // within one line
  // The ESC[...m parameters in force when the cell was written ("1;32";
  // "" for the default look).
  std::string attr(int r, int c) const;
  // What the cell shows: its bytes, "" for the right half of a wide character.
  std::string cell(int r, int c) const;

  std::string dump() const;            // numbered rows and the cursor, for messages

 private:
  void print(unsigned char ch);
  void put(const std::string &ch, int width);
  void clearCell(int r, int c);
  void lineFeed();
  void csi(char final);
  void sgr();
  void erase(int r, int from, int to);  // columns [from, to)
  int param(size_t i, int def) const;

  int rows_, cols_;
  int row_ = 0, col_ = 0;
  bool wrapPending_ = false;
  bool utf8_ = false;
  std::string partial_;                // a UTF-8 sequence not yet complete
  // The bytes each cell shows; "" for the right half of a wide character.
  std::vector<std::vector<std::string>> cells_;
  std::vector<std::vector<std::string>> attrs_;
  std::string attr_;
  enum class State { Ground, Esc, EscInter, Csi, Osc, OscEsc } state_ = State::Ground;
  std::string params_;                 // of the CSI sequence being read
  bool private_ = false;
};

// Control characters and bytes >= 0x7F as \xHH, \t, \r, \n.
std::string visible(std::string_view s);

}  // namespace ptyh
