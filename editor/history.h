// The command history, oldest first, and "!" history substitution.
#pragma once

#include "foundation/reader.h"
#include "foundation/zuhash.h"
#include "foundation/zustring.h"

class History {
 public:
  // Entry i (negative: from the newest, -1 the newest); null out of range.
  ZuString *operator[](int i) const;
  int size() const { return entries.size(); }
  History &operator<<(const ZuString &s);
  // Drops the newest entry when it equals the one before it.
  void pack();
  void read(Reader &r);
  int get(int i, ZuString &out) const;          // 0, or -1
  int set(int i, const ZuString &in);           // 0, or -1
  void removeLast() { entries.deleteAt(entries.size() - 1); }
  // From the second newest back: the first entry containing / starting with s.
  int seekLineHas(const ZuString &s, ZuString &out) const;
  int seekLineStartsWith(const ZuString &s, ZuString &out) const;
  // Entries before this one are in the history file already (loaded from it
  // or saved to it); a save adds the ones after it.
  int fileMark() const { return fileMark_; }
  void setFileMark(int n) { fileMark_ = n; }

 private:
  ZuVector entries;
  int fileMark_ = 0;
};

// "!" substitution of src into dst: 0, or -1 with the message in dst.
int preprocessHistory(History &hist, const ZuString &src, ZuString &dst);
