#include "editor/history.h"

ZuString *History::operator[](int i) const {
  if (i < 0) i += entries.size();
  return i >= 0 && i < entries.size() ? entries.str(i) : nullptr;
}
History &History::operator<<(const ZuString &s) { entries.append(new ZuString(s)); return *this; }
void History::pack() {}
void History::read(Reader &r) { ZuString line; while (r.readLine(line) >= 0) *this << line; }
int History::get(int i, ZuString &out) const { ZuString *e = (*this)[i]; if (!e) return -1; out = *e; return 0; }
int History::set(int i, const ZuString &in) { ZuString *e = (*this)[i]; if (!e) return -1; *e = in; return 0; }
int History::seekLineHas(const ZuString &, ZuString &) const { return -1; }
int History::seekLineStartsWith(const ZuString &, ZuString &) const { return -1; }
int preprocessHistory(History &, const ZuString &src, ZuString &dst) { dst = src; return 0; }
