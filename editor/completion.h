// Completion candidates and the state of one completion.
#pragma once

#include <string>

#include "foundation/zuhash.h"
#include "foundation/zustring.h"
#include "fs/zudir.h"

// A candidate: first is the full replacement text for the word, second (may
// be null) the shorter text shown in listings. Both owned.
class ZuPair : public ZuSortable {
 public:
  ZuPair() = default;
  explicit ZuPair(ZuSortable *first) : first_(first) {}
  ZuPair(ZuSortable *first, ZuSortable *second) : first_(first), second_(second) {}
  ~ZuPair() override {
    delete first_;
    delete second_;
  }
  ZuPair(const ZuPair &) = delete;
  ZuPair &operator=(const ZuPair &) = delete;

  ZuSortable *first() const { return first_; }
  ZuSortable *second() const { return second_; }
  ZuSortable *second_or_first() const { return second_ ? second_ : first_; }
  int compare(const ZuSortable &other) const override;

 private:
  ZuSortable *first_ = nullptr;
  ZuSortable *second_ = nullptr;
};

// The text of a file candidate; remembers whether the host would run it
// (a regular file its owner may execute), for command-name completion.
class CandidateName : public ZuStringIC {
 public:
  CandidateName(const ZuString &s, bool exec) : ZuStringIC(s), executable(exec) {}
  bool executable;
};

struct Completion {
  ZuString word;    // the word before the cursor
  int start = 0;    // its first cell
  int len = 0;      // its length in cells (bytes)
  int count = 0;    // candidates the list function reported
  ZuVector list;    // of ZuPair
  ZuDirStamp searched;   // the directory searched for file candidates

  // The text of candidate i (its first) and what a listing shows of it.
  const ZuString &text(int i) const;
  const ZuString &shown(int i) const;
  // The greatest width in columns of what the listing shows.
  int maxlen() const;
  // The columns a candidate takes on the screen; out (when given) gets what
  // shows of it.
  static int columns(const ZuString &s, std::string *out = nullptr);
};
