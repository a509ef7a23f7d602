// The line editor driven by key codes. Input bytes are keys; a byte from
// 0xF0 up takes the next byte as a scan code (key 0x100 + it), the way the
// console delivers extended keys. The first byte sets the edit width, wrapped
// rows (bit 6) and the way the keys are run:
// - through operator(), line after line until the keys run out, with what
//   holds at every key read (completion reads keys of its own, with the
//   window scrolled past the cursor while it shows a candidate);
// - one key at a time through interpret(), with the window and the cursor
//   checked after each key has done its work.
// A small terminal takes what the editor writes; whenever the editor waits
// for a key, it must show what the refresh path laid out, and with the
// whole line in view, the buffer's text.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "editor/console.h"
#include "editor/getline.h"
#include "foundation/encoding.h"
#include "fuzz/fuzz.h"
#include "platform/host.h"

namespace {

// Rows of cells with a cursor: printable text (utf8 by character width,
// sjis a column a byte), CR, LF (as CR LF), BS and ESC [ n A/C/D; with wrap, writing
// past the last column goes on at the next row.
class Terminal {
 public:
  void reset(int columns, bool wraps, int startCol) {
    cols = columns;
    wrap = wraps;
    rows.assign(1, std::vector<std::string>(cols, " "));
    r = 0;
    c = startCol;
    pending = false;
    partial.clear();
    esc.clear();
  }
  void newRow(int startCol) {
    r = static_cast<int>(rows.size());
    rows.emplace_back(cols, " ");
    c = startCol;
    pending = false;
  }
  void put(unsigned char b) {
    if (!esc.empty()) {
      esc += static_cast<char>(b);
      if (b >= 0x40 && esc.size() > 2) {
        const int n = std::atoi(esc.c_str() + 2);
        if (b == 'A') r -= n;
        else if (b == 'C') c += n;
        else if (b == 'D') c -= n;
        else FUZZ_CHECK(false);
        FUZZ_CHECK(r >= 0 && c >= 0 && c < cols);
        pending = false;
        esc.clear();
      }
      return;
    }
    if (b == 0x1B) {
      FUZZ_CHECK(partial.empty());
      esc = "\x1b";
      return;
    }
    if (b == '\r' || b == '\n' || b == '\b') {
      FUZZ_CHECK(partial.empty());
      pending = false;
      if (b == '\r' || b == '\n') c = 0;   // a terminal turns a line feed into CR LF
      if (b == '\n' && ++r >= static_cast<int>(rows.size())) rows.emplace_back(cols, " ");
      if (b == '\b') FUZZ_CHECK(--c >= 0);
      return;
    }
    partial += static_cast<char>(b);
    const bool utf8 = ZuEncoding::utf8();
    const unsigned char lead = static_cast<unsigned char>(partial[0]);
    const size_t n = !utf8 || lead < 0xC0 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (partial.size() < n) return;
    const int w = utf8 ? ZuEncoding::width(partial.data(), static_cast<int>(partial.size())) : 1;
    FUZZ_CHECK(w >= 0);
    if (w == 0) {
      // A combining mark: on the character before the cursor.
      int k = pending ? c : c - 1;
      while (k > 0 && rows[r][k].empty()) --k;
      FUZZ_CHECK(k >= 0);
      rows[r][k] += partial;
    } else {
      if (wrap && (pending || c + w > cols)) {
        if (++r >= static_cast<int>(rows.size())) rows.emplace_back(cols, " ");
        c = 0;
      }
      FUZZ_CHECK(c + w <= cols);
      rows[r][c] = partial;
      for (int k = 1; k < w; ++k) rows[r][c + k].clear();
      c += w;
      pending = false;
      if (wrap && c >= cols) {
        c = cols - 1;
        pending = true;
      }
    }
    partial.clear();
  }
  const std::string &cell(int row, int col) const { return rows[row][col]; }

  int cols = 0;
  bool wrap = false;
  std::vector<std::vector<std::string>> rows;
  int r = 0, c = 0;
  bool pending = false;
  std::string partial, esc;
};

class KeyScript : public GetLine {
 public:
  KeyScript(const uint8_t *keys, size_t count, int columns, bool wrapping)
      : data(keys), size(count), editWidth(columns), wraps(wrapping) {}

  // Killing and yanking doubles a line in two keys: past 64K cells the
  // keys end, or a few hundred keys would take minutes.
  int nextKey() {
    if (next >= size || buffer.len > 65536) return -1;
    int key = data[next++];
    if (key >= 0xF0 && next < size) key = 0x100 + data[next++];
    return key;
  }
  int getkey() override {
    checkBuffer();
    checkScreen();
    return nextKey();
  }
  void putchr(int c) override {
    if (c == '\n' || c == '\r') col = 0;
    else ++col;
    term.put(static_cast<unsigned char>(c));
  }
  // The cursor never goes left of where the line starts (it would walk into
  // the prompt); a count below 1 moves nothing, as on the console.
  void putbs(int n) override {
    if (n <= 0) return;
    col -= n;
    FUZZ_CHECK(col >= 0);
    for (int i = 0; i < n; ++i) term.put('\b');
  }
  // With wrapped rows the prompt takes 3 columns of a screen editWidth + 4 wide.
  void start() override {
    setWidth(editWidth);
    rowWidth = wraps ? editWidth + 4 : 0;
    term.reset(wraps ? rowWidth : 512, wraps, firstColumn());
  }
  void clear() override {
    col = 0;
    term.reset(term.cols, term.wrap, 0);
  }
  int prompt() override {
    col = 0;
    term.newRow(firstColumn());
    return 0;
  }
  void redrawPrompt() override { term.c = firstColumn(); }

  // The screen shows the layout, the cursor where it puts it; with the
  // whole line in view, that is every character of the buffer as shown.
  void checkScreen() {
    if (!buffer.chars) return;
    std::vector<std::string> cells;
    int cursor = 0;
    std::string whole;
    for (int i = 0; i < buffer.len; i += buffer.charCells(i)) shown(i, &whole);
    // An entry of the layout may be several columns of ASCII (<XX>, ^A):
    // what a row shows is compared as text.
    if (wrapping()) {
      layoutRows(cells, cursor);
      const int s = rowWidth, p = firstColumn();
      const int top = term.r - (p + drawnCursor) / s;
      FUZZ_CHECK(top >= 0);
      std::string seen;
      const int rows = cells.empty() ? 0 : (p + static_cast<int>(cells.size()) - 1) / s + 1;
      for (int row = 0; row < rows; ++row) {
        std::string want, shows;
        for (int k = 0; k < static_cast<int>(cells.size()); ++k)
          if ((p + k) / s == row) want += cells[k];
        const int from = row == 0 ? p : 0;
        const int to = row == rows - 1 ? (p + static_cast<int>(cells.size()) - 1) % s + 1 : s;
        for (int k = from; k < to; ++k) shows += term.cell(top + row, k);
        FUZZ_CHECK(shows == want);
        seen += want;
      }
      FUZZ_CHECK(term.c == (p + cursor) % s && term.r == top + (p + cursor) / s);
      if (sealText.empty()) {
        std::string text;
        for (const char ch : seen)
          if (ch != ' ') text += ch;
        std::string want;
        for (const char ch : whole)
          if (ch != ' ') want += ch;
        FUZZ_CHECK(text == want);
      }
      return;
    }
    if (static_cast<int>(drawn.size()) != width) return;   // nothing drawn yet
    layout(cells, cursor);
    const int row = term.r;
    std::string seen, shows;
    for (int k = 0; k < width; ++k) {
      seen += cells[k];
      shows += term.cell(row, k);
    }
    FUZZ_CHECK(shows == seen);
    FUZZ_CHECK(term.c == cursor);
    while (!seen.empty() && seen.back() == ' ') seen.pop_back();
    while (!whole.empty() && whole.back() == ' ') whole.pop_back();
    if (offset == 0 && column(buffer.len) < width && sealText.empty()) FUZZ_CHECK(seen == whole);
  }

  void trace() const {
    if (std::getenv("TOVDOS_FUZZ_TRACE"))
      std::fprintf(stderr, "key %zu: len %d pos %d offset %d width %d col %d\n", next, buffer.len,
                   pos, offset, width, col);
  }
  // What holds at any time.
  void checkBuffer() const {
    trace();
    FUZZ_CHECK(buffer.len >= 0 && buffer.len <= buffer.max);
    FUZZ_CHECK(offset >= 0 && pos >= 0 && pos <= buffer.len);
    for (int i = 0; i < buffer.len; ++i) {
      const int a = buffer.attrs[i];
      FUZZ_CHECK(a == 0 || a == 1 || a == 2);
      if (a == 1) FUZZ_CHECK(i + 1 < buffer.len && buffer.attrs[i + 1] == 2);
      // In utf8 a combining mark is further cells of any character.
      if (a == 2) FUZZ_CHECK(i > 0 && (buffer.attrs[i - 1] == 1 || ZuEncoding::utf8()));
    }
  }
  // What holds once a key has done its work: the cursor on a character,
  // inside the window, where the screen has it.
  void checkWindow() const {
    checkBuffer();
    FUZZ_CHECK(pos == buffer.len || buffer.attrs[pos] != 2);
    if (wrapping()) return;
    FUZZ_CHECK(offset <= column(pos) && column(pos) - offset <= width);
    if (!ZuEncoding::utf8()) FUZZ_CHECK(col == pos - offset);   // in utf8 the terminal checks
  }

  const uint8_t *data;
  size_t size;
  size_t next = 0;
  int editWidth;
  bool wraps;
  int col = 0;
  Terminal term;
};

// Completion lists the current directory: a fixed one, with names long and
// short, with a blank, in Shift-JIS, and a directory.
std::string scratchDir;

void removeScratchDir() {
  std::error_code ec;
  std::filesystem::remove_all(scratchDir, ec);
}

std::string completionDir() {
  char tmpl[] = "/tmp/tovdos-fuzz-editorXXXXXX";
  if (!mkdtemp(tmpl)) return "";
  const std::string dir = scratchDir = tmpl;
  std::atexit(removeScratchDir);
  for (const char *name : {"alpha.txt", "alphabet-soup-with-a-very-long-name.cmd", "beta gamma.txt",
                           "\x82\xa0\x82\xa2.txt", "!odd%name$"}) {
    if (std::FILE *f = std::fopen((dir + "/" + name).c_str(), "w")) std::fclose(f);
  }
  mkdir((dir + "/delta").c_str(), 0755);
  std::string dos;
  host::toDos(dir.c_str(), dos);
  return dos;
}

// Runs the body in that directory and goes back afterwards.
class InCompletionDir {
 public:
  InCompletionDir() {
    static const std::string dir = completionDir();
    host::getcwd(saved);
    host::chdir(dir.c_str());
  }
  ~InCompletionDir() { host::chdir(saved.c_str()); }
 private:
  std::string saved;
};

void fillHistory(History &h) {
  h << ZuString("echo first") << ZuString("dir /w \x82\xa0\x82\xa2")
    << ZuString("cd \"Program Files\"") << ZuString("echo first");
}

}  // namespace

FUZZ_TARGET(editor) {
  if (size < 1) return;
  // Both encodings, chosen by the input so that a failure reproduces; the
  // mode before comes back at the end.
  struct Mode {
    const ZuCodeset old = ZuEncoding::mode();
    ~Mode() { ZuEncoding::setMode(old); }
  } restore;
  ZuEncoding::setMode(size % 2 ? ZuCodeset::utf8 : ZuCodeset::sjis);
  Console::writeClipBoard("", 0);   // the kill ring outlives the editor
  const InCompletionDir here;
  const bool stepwise = data[0] & 0x80;
  KeyScript ed(data + 1, size - 1, 4 + (data[0] & 0x7F) % 90, data[0] & 0x40);
  fillHistory(ed.history);
  ZuString line;
  if (!stepwise) {
    for (int lines = 0; lines < 1000; ++lines) {
      const int n = ed(line);
      if (n < 0) {
        FUZZ_CHECK(n == -1);
        break;
      }
      FUZZ_CHECK(n == line.length());
      line.erase();
    }
    return;
  }

  // One line, key by key, as operator() starts it.
  if (ed.buffer.init() < 0) return;
  ed.history_index = ed.history.size();
  ed.history << ZuString();
  ed.start();
  for (;;) {
    const int key = ed.nextKey();
    if (key < 0) break;
    const GetLine::Status s = ed.interpret(key);
    if (s != GetLine::CONTINUE) break;
    ed.lastkey = key;
    ed.checkWindow();
    ed.checkScreen();
  }
  ed.buffer.term();
}
