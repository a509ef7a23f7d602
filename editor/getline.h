// The line editor: the edit buffer, the abstract editor with its key loop,
// the display primitives every editing function redraws through, and the
// editing functions that keys are bound to.
//
// The buffer holds cells, one byte of display text each: a character of
// several bytes is several cells, a control character two (a caret and the
// character + 0x40). The cursor `pos` is a cell index. The screen is counted
// in columns: the window shows `width` columns from column `offset` on,
// starting where the prompt ends, and scrolls sideways. In sjis a cell is a
// column; in utf8 a character takes the columns of its width, which only
// column() and the display primitives compute.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "editor/history.h"
#include "foundation/zuhash.h"
#include "foundation/zustring.h"

// The edit buffer: display bytes and the kind of each cell (0 a character of
// one cell, 1 the first cell of a longer one, 2 a further cell of it; in utf8
// a combining mark is further cells of the character it marks).
struct TwinBuffer {
  char *chars = nullptr;
  char *attrs = nullptr;
  int len = 0;
  int max = 0;
  // The first cell changed since the editor last worked out columns: what
  // lies before it is as it was.
  mutable int changedFrom = 0;

  int init();                       // 160 cells; 0 or -1
  void term();
  int makeroom(int at, int n);      // 0 or -1
  void delroom(int at, int n);
  int insert1(int key, int at);     // cells used
  int erase1(int at);               // cells removed
  void erase_line(int at);
  int charCells(int at) const;      // cells of the character at `at`; 0 at the end
  int charStart(int at) const;      // the first cell of the character holding `at`
  static int strlen_ctrl(const char *s);
  int insert(const char *s, int at);          // cells inserted
  int replace(int at, int n, const char *s);  // change in length, or INT_MIN
  int decode(int at, int n, ZuString &out) const;
  int decode(ZuString &out) const;
  void changedAt(int at) {
    if (at < changedFrom) changedFrom = at < 0 ? 0 : at;
  }
};

struct Completion;
struct ZuDirStamp;

class GetLine {
 public:
  enum Status { CONTINUE = 0, ENTER = 1, TERMINATE = 2 };
  typedef Status (GetLine::*Function)(int key);

  GetLine();
  virtual ~GetLine();
  GetLine(const GetLine &) = delete;
  GetLine &operator=(const GetLine &) = delete;

  // The console side, supplied by the front end.
  virtual int getkey() = 0;
  // Inside a paste: the bytes as they came, up to the end mark (pasteEndKey).
  virtual int pastedByte() { return getkey(); }
  virtual void putchr(int c) = 0;
  // A block of output at once (a listing): one write for a terminal that
  // would take it a line at a time.
  virtual void putText(const char *s, int n) {
    for (int i = 0; i < n; ++i) putchr(static_cast<unsigned char>(s[i]));
  }
  virtual void putbs(int n) = 0;
  virtual void start() {}
  virtual void end() {}
  virtual void clear() {}
  virtual int getClipBoardValue() { return 0; }
  // The candidates for word; searched, when given, gets the stamp of the
  // directory searched for files (an unsettled one when none was). Without
  // executables, file candidates do not tell whether they can run, which
  // spares looking each one up.
  virtual int makeCompletionList(const ZuString &word, ZuVector &list,
                                 ZuDirStamp *searched = nullptr, bool executables = true);
  virtual int makeTopCompletionList(const ZuString &word, ZuVector &list);
  // The command word names a built-in command or subroutine, which reads a
  // completed name by its own rules (double quotes only).
  virtual bool builtinCommand(const ZuString &) const { return false; }
  virtual int prompt() { return 0; }
  // Before the line is drawn again at a new screen width: the front end
  // draws the prompt again and sets the width; the cursor stands at the
  // window's left edge.
  virtual void redrawPrompt() {}

  // Reads one line: its length, -1 at end of input, -2 when out of memory.
  int operator()(ZuString &line);
  // The last line read was given up with abort (Ctrl-C).
  bool aborted = false;
  // An interrupt stopped what a pasted line ran: its later lines do not run.
  void dropPastedLines() { pastedLines.clear(); }

  Function which_command(int key) const;
  Status interpret(int key);

  // The refresh path: draws the edit area from the buffer, the cursor, the
  // window and the seal, writing what differs from what it drew last.
  void refresh();
  // The edit area is blank and the cursor at its left edge (after a prompt).
  void drawnBlank();
  // The same when what the edit area shows is not known: all is drawn again.
  void drawnUnknown();
  // What the window shows, one entry per column, and the cursor's column.
  void layout(std::vector<std::string> &cols, int &cursor) const;
  // With wrapping the line continues on the rows below: rowWidth is the
  // screen's width (0: the window scrolls sideways instead), the first row
  // starts where the prompt ends. Cells are counted from the line's start.
  int rowWidth = 0;
  bool wrapping() const { return rowWidth >= 4; }
  int firstColumn() const;
  void layoutRows(std::vector<std::string> &cells, int &cursor) const;
  // Puts the terminal's cursor after the line's last row, for what is
  // written below it (the line break after Enter, a listing).
  void leaveLine();

  // Display primitives.
  int puts_between(int from, int to);
  int putspc(int n);
  void repaint_after(int extra);
  int insertHere(const char *s);
  void replace_all_repaint(const char *s);
  int printSeal(const char *s, int prev);
  void eraseSeal(int prev);

  // History searches.
  int seekLineForward(int &i, const char *prefix);
  int seekLineBackward(int &i, const char *prefix);
  void get_nline_nword(int n, int m, ZuString &out);
  static int count_words(const ZuString &line);
  int seekWordForward(int &line, int &word, const ZuString &prefix, ZuString &out);
  int seekWordBackward(int &line, int &word, const ZuString &prefix, ZuString &out);
  ZuString current_word(int &start, int &len);
  // A completed name as it goes into the line at cell start: quoted for the
  // command it is an argument of. open: not yet complete.
  ZuString completedName(const ZuString &name, int start, bool open);

  // Columns: of the text before cell `at`, and of the character holding it;
  // shown() also gives what the screen shows of the character at `at`.
  int column(int at) const;
  // The last walk of column(): the cell `at` (a character's first) stands at
  // column `col`, as long as no cell before it has changed.
  struct ColumnCache {
    int at, col;
    bool valid;
  };
  mutable ColumnCache columnCache{0, 0, false};
  bool columnCacheHolds() const;
  int charWidth(int at) const;
  int shown(int at, std::string *out = nullptr) const;
  // What the screen shows of n bytes of text and its columns: a control
  // character as a caret and a letter; in utf8 DEL as ^?, a byte of no
  // character as <XX>, a combining mark with nothing before it on a blank.
  static int showText(const char *s, int n, std::string *out = nullptr);

  int printedSize() const;
  void setWidth(int w) { width = w - 1; }
  int head() const { return offset; }
  int tail() const;

  // Key map.
  static void bindinit();
  static int bindkey(const char *keyname, const char *funcname);
  static Function bindmap[512];

  // Editing functions.
  Status goto_head(int key);
  Status goto_tail(int key);
  Status backward(int key);
  Status foreward(int key);
  Status backward_word(int key);
  Status foreward_word(int key);
  Status erase(int key);
  Status backspace(int key);
  Status erase_line(int key);
  Status erase_before(int key);
  Status erase_word(int key);
  Status erase_all(int key);
  Status erase_or_listing(int key);
  Status erase_listing_or_bye(int key);
  Status insert(int key);
  Status insert_ctrl(int key);
  Status yank(int key);
  Status swap_char(int key);
  Status previous(int key);
  Status next(int key);
  Status vz_previous(int key);
  Status vz_next(int key);
  Status cls(int key);
  Status enter(int key);
  Status abort(int key);
  Status bye(int key);
  Status do_nothing(int key);
  Status redraw(int key);
  Status paste(int key);
  // History search and the last word of earlier lines.
  Status history_search_backward(int key);
  Status history_search_forward(int key);
  Status insert_last_word(int key);
  // Completion.
  Status complete(int key);
  Status listing(int key);
  Status complete_or_listing(int key);
  Status complete_next(int key);
  Status complete_prev(int key);

  History history;
  int history_index = 0;
  TwinBuffer buffer;
  int pos = 0;
  int offset = 0;   // a column
  int width = 80;
  int lastkey = 0;

 protected:
  // The candidates of a Tab that added nothing, for the listing that the
  // next Tab asks for: a large directory is then read once, not twice.
  Completion *kept = nullptr;

  // What refresh() drew last, one entry per column, and where it left the
  // cursor; the text shown over the columns right of the cursor.
  std::vector<std::string> drawn, laidOut;
  int drawnCursor = 0;
  bool wrapPending = false;   // the cursor stands past the last column of a row
  void moveRowsTo(int cell);
  void refreshRows();
  std::string sealText;
  void moveTo(int column);

  // A paste put a line break into this line; the lines after the first
  // that Enter accepted, each read next as if typed.
  bool pastedBreaks = false;
  std::deque<std::string> pastedLines;
  void splitPastedLines(ZuString &line);

  Status search(int key, int step);
  int seekHolding(int from, int step, const std::string &query) const;
  static constexpr int searchBlock = 256;
  using ByteSet = std::array<std::uint64_t, 4>;
  using PairSet = std::array<std::uint64_t, 64>;   // 4096 bits, hashed
  struct SearchBlock {
    ByteSet bytes;
    PairSet pairs;
    void add(const char *text, int n);   // text's bytes and pairs
  };
  mutable std::vector<SearchBlock> searchBlocks;
  void indexSearchBlocks() const;
  // What the last insert_last_word put in: the entry it came from, the cell
  // after it and its cells.
  struct LastWord {
    int line, end, cells;
  };
  LastWord lastWord{-1, 0, 0};

  void backward_(int n);
  void foreward_(int n);
  void savekillring(int from, int to);
  Status browse(int step);
  Status vz_history(int key);
  int read_complete_list(Completion &comp);
  void chooseCandidates(Completion &comp) const;
  // The last Tab completed a directory: the next one goes into it.
  bool completedInto = false;
  void listing_(Completion &comp);
  // The candidates kept by the last completion key, when they still hold
  // for the word before the cursor (the caller then owns them), else null.
  Completion *keptCompletion();
  // Drops the kept candidates (at the end of a line).
  void forgetCompletion();
  Status complete_vzlike(int direction);
  void replace_repaint_here(int n, const ZuString &s);
};
