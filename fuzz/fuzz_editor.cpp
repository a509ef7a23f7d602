// The line editor driven by key codes. Input bytes are keys; a byte from
// 0xF0 up takes the next byte as a scan code (key 0x100 + it), the way the
// console delivers extended keys. The first byte sets the edit width. Every
// line the editor returns is entered into its history, and the next line is
// read, until the keys run out (end of input).
#include "editor/getline.h"
#include "fuzz/fuzz.h"

namespace {

class KeyScript : public GetLine {
 public:
  KeyScript(const uint8_t *data, size_t size, int width)
      : data(data), size(size), editWidth(width) {}

  int getkey() override {
    check();
    if (next >= size) return -1;
    int key = data[next++];
    if (key >= 0xF0 && next < size) key = 0x100 + data[next++];
    return key;
  }
  void putchr(int c) override {
    if (c == '\n' || c == '\r') col = 0;
    else ++col;
  }
  void putbs(int n) override {
    FUZZ_CHECK(n >= 0);
    col -= n;
    FUZZ_CHECK(col >= 0);
  }
  void start() override { setWidth(editWidth); }
  void clear() override { col = 0; }
  int prompt() override {
    col = 0;
    return 0;
  }

  // What holds between any two keys.
  void check() const {
    FUZZ_CHECK(buffer.len >= 0 && buffer.len <= buffer.max);
    FUZZ_CHECK(offset >= 0 && offset <= pos && pos <= buffer.len);
    FUZZ_CHECK(pos - offset <= width);
    for (int i = 0; i < buffer.len; ++i) {
      const int a = buffer.attrs[i];
      FUZZ_CHECK(a == 0 || a == 1 || a == 2);
      if (a == 1) FUZZ_CHECK(i + 1 < buffer.len && buffer.attrs[i + 1] == 2);
      if (a == 2) FUZZ_CHECK(i > 0 && buffer.attrs[i - 1] == 1);
    }
    FUZZ_CHECK(pos >= buffer.len || buffer.attrs[pos] != 2);
  }

  const uint8_t *data;
  size_t size;
  size_t next = 0;
  int editWidth;
  int col = 0;
};

}  // namespace

FUZZ_TARGET(editor) {
  if (size < 1) return;
  KeyScript ed(data + 1, size - 1, 4 + data[0] % 90);
  ed.history << ZuString("echo first") << ZuString("dir /w \x82\xa0\x82\xa2")
             << ZuString("cd \"Program Files\"") << ZuString("echo first");
  ZuString line;
  for (int lines = 0; lines < 1000; ++lines) {
    const int n = ed(line);
    if (n < 0) {
      FUZZ_CHECK(n == -1);
      break;
    }
    FUZZ_CHECK(n == line.length());
    line.erase();
  }
}
