// The line editor driven by key codes. Input bytes are keys; a byte from
// 0xF0 up takes the next byte as a scan code (key 0x100 + it), the way the
// console delivers extended keys. The first byte sets the edit width and the
// way the keys are run:
// - through operator(), line after line until the keys run out, with what
//   holds at every key read (completion reads keys of its own, with the
//   window scrolled past the cursor while it shows a candidate);
// - one key at a time through interpret(), with the window and the cursor
//   checked after each key has done its work.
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

class KeyScript : public GetLine {
 public:
  KeyScript(const uint8_t *data, size_t size, int width)
      : data(data), size(size), editWidth(width) {}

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
    return nextKey();
  }
  void putchr(int c) override {
    if (c == '\n' || c == '\r') col = 0;
    else ++col;
  }
  // The cursor never goes left of where the line starts (it would walk into
  // the prompt); a count below 1 moves nothing, as on the console.
  void putbs(int n) override {
    if (n <= 0) return;
    col -= n;
    FUZZ_CHECK(col >= 0);
  }
  void start() override { setWidth(editWidth); }
  void clear() override { col = 0; }
  int prompt() override {
    col = 0;
    return 0;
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
      if (a == 2) FUZZ_CHECK(i > 0 && buffer.attrs[i - 1] == 1);
    }
  }
  // What holds once a key has done its work: the cursor on a character,
  // inside the window, where the screen has it.
  void checkWindow() const {
    checkBuffer();
    FUZZ_CHECK(offset <= pos && pos - offset <= width);
    FUZZ_CHECK(pos == buffer.len || buffer.attrs[pos] != 2);
    FUZZ_CHECK(col == pos - offset);
  }

  const uint8_t *data;
  size_t size;
  size_t next = 0;
  int editWidth;
  int col = 0;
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
  KeyScript ed(data + 1, size - 1, 4 + (data[0] & 0x7F) % 90);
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
  }
  ed.buffer.term();
}
