// A GetLine for tests: keys come from a list, output lands on a one-line
// screen model (putchr writes and moves right, putbs moves left), so tests
// can look at the visible line, the cursor column and the bytes each key cost.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/getline.h"
#include "keyed_line.h"

// What a screen line shows, trailing blanks dropped.
inline std::string trimmedRight(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The text of an edit buffer.
inline std::string bufferText(const TwinBuffer &buffer) {
  ZuString t;
  buffer.decode(t);
  return std::string(t.chars(), t.length());
}

class ScriptedLine : public KeyedLine {
 public:
  std::string screen = std::string(400, ' ');
  int col = 0;
  long bytes = 0;            // bytes written since the last reset
  bool wentLeftOfZero = false;
  int clears = 0;

  std::vector<std::string> shown;   // the visible line each time a key was read

  int getkey() override {
    shown.push_back(visible());
    return next_key < keys.size() ? keys[next_key++] : -1;
  }
  void putchr(int c) override {
    if (col >= 0 && col < static_cast<int>(screen.size())) screen[col] = static_cast<char>(c);
    ++col;
    ++bytes;
  }
  void putbs(int n) override {
    if (n <= 0) return;
    col -= n;
    bytes += n;
    if (col < 0) wentLeftOfZero = true;
  }
  void clear() override {
    ++clears;
    screen.assign(400, ' ');
    col = 0;
  }

  // Editing without operator(), with nothing left of the last edit.
  void begin(int w = 80) {
    wentLeftOfZero = false;
    KeyedLine::begin(w);
    lastkey = 0;
  }
  void type(const char *s) {
    for (; *s; ++s) interpret(static_cast<unsigned char>(*s));
  }
  // Runs the key list through operator().
  int run(std::vector<int> ks, ZuString &line) {
    screen.assign(400, ' ');
    col = 0;
    keys = std::move(ks);
    next_key = 0;
    return (*this)(line);
  }

  std::string visible() const { return trimmedRight(screen.substr(0, width > 0 ? width : 0)); }
  std::string text() const { return bufferText(buffer); }
  // What the window should show for the buffer as it stands.
  std::string expectedWindow() const {
    std::string s;
    for (int c = 0; c < width; ++c) {
      const int i = offset + c;
      if (i >= buffer.len) break;
      char ch = buffer.chars[i];
      // Scrolled, the character at the left edge shows as cut.
      if (c == 0 && (buffer.attrs[i] == 2 || offset > 0)) ch = '^';
      else if (c == 1 && offset > 0 && buffer.attrs[i] == 2) ch = '^';
      else if (c == width - 1 && buffer.attrs[i] == 1) ch = '$';
      s += ch;
    }
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

// The screen shows the window of the buffer and the cursor stands at pos.
#define EXPECT_CONSISTENT(ed)                              \
  do {                                                     \
    EXPECT_EQ((ed).visible(), (ed).expectedWindow());      \
    EXPECT_EQ((ed).col, (ed).pos - (ed).offset);           \
    EXPECT_FALSE((ed).wentLeftOfZero);                     \
  } while (0)

inline std::vector<int> keysOf(const char *s) {
  std::vector<int> k;
  for (; *s; ++s) k.push_back(static_cast<unsigned char>(*s));
  return k;
}
