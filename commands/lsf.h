// The directory lister's pieces: the entry order, executables, colours and
// the two layouts (columns and the long format).
#pragma once

#include "foundation/zuhash.h"
#include "foundation/zustring.h"
#include "fs/zudir.h"
#include "io/writer.h"

enum ZuCompareType { BY_NAME = 0, BY_TIME = 1, BY_SIZE = 2 };

// Orders ZuFileStat entries: names byte by byte, time newest first, size
// largest first; reversed on request.
class ZuFileComparer : public ZuComparer {
 public:
  ZuFileComparer() = default;
  ZuFileComparer(int rev, ZuCompareType by) : type(by), reverse(rev) {}
  int operator()(const ZuObject *a, const ZuObject *b) override;
  void set_reverse(int r) { reverse = r; }
  void set_type(ZuCompareType t) { type = t; }
  ZuCompareType sortType() const { return type; }
  bool reversed() const { return reverse != 0; }

 private:
  ZuCompareType type = BY_NAME;
  int reverse = 0;
};

// Sorts the entries of one directory (unique names) as the comparer orders
// them, equal times or sizes by name; the same order as sorting by name and
// then stably by the comparer, in one pass over integer keys.
void sortListing(ZuVector &entries, const ZuFileComparer &order);

struct LsFlags {
  bool longFormat = false;   // -l
  bool all = false;          // -a
  bool onePerLine = false;   // -1: names only, wherever the output goes
  bool columns = false;      // -C: columns, wherever the output goes
  bool recursive = false;    // -R
};

// Appends the decimal digits of n.
void filesize2str(unsigned long long n, ZuString &s);

// The colours back to their defaults, then LS_COLORS over them: 0, or 1
// after a syntax error (entries before it stay in force). Kinds that Linux
// names and this listing does not draw are skipped; "*SUFFIX=" entries
// colour the files whose names end so (ASCII case ignored).
int loadLsColors(Writer &err);
// The escape sequence of one colour key ("fi", "di", ..., "ec"); empty for others.
const ZuString &lsColor(const char *key);
const ZuString &lsEndColor();

// By name: PATHEXT (or .EXE, .COM, .BAT), then the executable-suffix table.
bool isExecutable(const ZuString &name);
// The entry is executable by its name, or by its owner's permission.
bool isExecutableEntry(const ZuFileStat &e);
const ZuString &colorOf(const ZuFileStat &e);
const ZuString &colorOf(const ZuFileStat &e, bool exec);

// Columns a name takes on the screen, by the text encoding (a control
// character or stray byte one, as its "?").
int displayWidth(const char *name);
// The widest name, one more for a name that gets a mark, at least 1.
int nameColumnWidth(const ZuVector &entries);

// Writes the entries (ZuFileStat) in the layout of the flags: on a terminal
// in columns and coloured, elsewhere one name per line, unless -C or -1 say.
void printEntries(const ZuVector &entries, const LsFlags &flags, Writer &out);
