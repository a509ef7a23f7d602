// The command history, oldest first, and "!" history substitution.
#pragma once

#include <cstdint>

#include "foundation/zuhash.h"
#include "foundation/zustring.h"
#include "io/reader.h"

class History {
 public:
  History() = default;
  History(const History &) = delete;
  History &operator=(const History &) = delete;
  ~History();
  // Entry i (negative: from the newest, -1 the newest); null out of range.
  ZuString *operator[](int i) const;
  int size() const { return count_; }
  History &operator<<(const ZuString &s);
  // Drops the newest entry when it equals the one before it.
  void pack();
  void read(Reader &r);
  int get(int i, ZuString &out) const;          // 0, or -1
  int set(int i, const ZuString &in);           // 0, or -1
  void removeLast();
  // From the second newest back: the first entry containing / starting with s.
  int seekLineHas(const ZuString &s, ZuString &out) const;
  int seekLineStartsWith(const ZuString &s, ZuString &out) const;
  // Entries before this one are in the history file already (loaded from it
  // or saved to it); a save adds the ones after it.
  int fileMark() const { return fileMark_; }
  void setFileMark(int n) { fileMark_ = n; }
  // The bytes of entry i (0 <= i < size()), valid until the history changes.
  const char *text(int i, int &length) const;

 private:
  // A history file can hold a million lines: what is read is kept packed,
  // each line with its length in front in blocks of text, and becomes a
  // string of its own only when somebody asks for the entry itself. A slot
  // is a ZuString pointer, or (odd) the packed line's place * 2 + 1.
  int index(int i) const;   // i, counted from the end when negative; -1 out of range
  int appendSlot(std::uintptr_t slot);   // 0, or -1
  int appendPacked(const char *s, int n);   // 0, or -1
  static bool packed(std::uintptr_t slot) { return slot & 1; }
  const char *packedText(std::uintptr_t slot, int &length) const;
  void dropSlot(std::uintptr_t slot);

  mutable std::uintptr_t *slots_ = nullptr;
  int count_ = 0;
  int capacity_ = 0;
  char **blocks_ = nullptr;   // each kBlock bytes
  int blockCount_ = 0;
  int blockCapacity_ = 0;
  int used_ = 0;              // bytes used in the last block
  int fileMark_ = 0;
};

// Reads the word at p into word and moves p past it, by the command
// language's rules (the shell's readWord); the editor knows no quoting.
using WordReader = int (*)(const char *&p, ZuString &word);

// "!" substitution of src into dst: 0, or -1 with the message in dst. "!word"
// takes its word through readWord.
int preprocessHistory(History &hist, const ZuString &src, ZuString &dst, WordReader readWord);
