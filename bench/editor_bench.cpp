// The editor's keys at scale: typing in the middle of a 10,000-character
// line (a key must stay under a millisecond), and Ctrl-R over a history of a
// million entries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/getline.h"
#include "foundation/encoding.h"
#include "platform/host.h"
#include "tests/editor/keyed_line.h"

namespace {

// Keys from a list; output only counted.
class KeyedEditor : public KeyedLine {
 public:
  long bytes = 0;
  void putchr(int) override { ++bytes; }
  void putbs(int n) override { bytes += n > 0 ? n : 0; }
};

// A character typed and deleted again in the middle of the line: two keys
// per round. Arg 0: sjis and ASCII text; 1: utf8 with wide characters.
void BM_TypingIntoALongLine(benchmark::State &state) {
  const bool utf8 = state.range(0) == 1;
  ZuEncoding::setMode(utf8 ? ZuCodeset::utf8 : ZuCodeset::sjis);
  KeyedEditor ed;
  ed.begin(79);
  std::string text;
  while (text.size() < 10000) text += utf8 ? "ab \xe8\xaa\x9e" : "abc ";
  ed.buffer.insert(text.c_str(), 0);
  ed.pos = ed.buffer.len;
  ed.feed({0x14F});   // End: the window at the end
  for (int i = 0; i < 5000; ++i) ed.feed({0x14B});   // the cursor in the middle
  for (auto _ : state) ed.feed({'x', 0x08});
  state.SetItemsProcessed(state.iterations() * 2);
  state.counters["cells"] = ed.buffer.len;
  state.counters["us_per_key"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ed.buffer.term();
  ZuEncoding::setMode(ZuCodeset::sjis);
}
BENCHMARK(BM_TypingIntoALongLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Ctrl-R, then text that only the oldest of a million entries holds, Ctrl-R
// again (no older one), Escape: six keys per round. Arg 0: letters that no
// other entry has (runs of entries are passed over whole); 1: letters that
// every entry has, but not together (only their pairs pass the runs over).
void BM_SearchAMillionEntries(benchmark::State &state) {
  static KeyedEditor *ed = [] {
    KeyedEditor *e = new KeyedEditor;
    e->history << "print the needle twice";
    for (int i = 1; i < 1000000; ++i) {
      char line[64];
      std::snprintf(line, sizeof line, "dir /w C:\\work\\project%d\\src", i);
      e->history << line;
    }
    return e;
  }();
  ed->begin(79);
  const std::vector<int> keys = state.range(0) == 0 ? std::vector<int>{0x12, 'n', 'e', 'e', 0x12, 0x1B}
                                                    : std::vector<int>{0x12, 't', 'w', 'i', 0x12, 0x1B};
  for (auto _ : state) ed->feed(keys);
  state.SetItemsProcessed(state.iterations() * 6);
  state.counters["entries"] = ed->history.size();
  state.counters["us_per_key"] = benchmark::Counter(static_cast<double>(state.iterations()) * 6,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  ed->buffer.term();
  ed->history.removeLast();
}
BENCHMARK(BM_SearchAMillionEntries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
