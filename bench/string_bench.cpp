// The foundation library beside the standard library doing the same work.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/zuhash.h"
#include "io/reader.h"

namespace {

// ---- byte-by-byte appending ---------------------------------------------------

void BM_ZuAppendBytes(benchmark::State &state) {
  // The benchmark argument is the length of the string built in each iteration.
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    ZuString s;
    // The low four bits of i cycle through the letters "a" to "p".
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + (i & 15));
    benchmark::DoNotOptimize(s.chars());
  }
  // Makes the report show bytes per second, so that the short and the long string can be compared.
  state.SetBytesProcessed(state.iterations() * n);
}
// 64 bytes shows the cost of a small string, 1 MiB that of repeated growth.
BENCHMARK(BM_ZuAppendBytes)->Arg(64)->Arg(1 << 20);

void BM_StdAppendBytes(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('a' + (i & 15));
    benchmark::DoNotOptimize(s.data());
  }
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdAppendBytes)->Arg(64)->Arg(1 << 20);

// ---- copying --------------------------------------------------------------------

void BM_ZuCopy(benchmark::State &state) {
  // Built before the loop, so only the copying is timed. The temporary std::string lives until the
  // end of this statement, which keeps its c_str() valid for the constructor.
  const ZuString src(std::string(state.range(0), 'x').c_str());
  for (auto _ : state) {
    ZuString copy(src);
    benchmark::DoNotOptimize(copy.chars());
  }
}
BENCHMARK(BM_ZuCopy)->Arg(16)->Arg(1024);

void BM_StdCopy(benchmark::State &state) {
  const std::string src(state.range(0), 'x');
  for (auto _ : state) {
    std::string copy(src);
    benchmark::DoNotOptimize(copy.data());
  }
}
// libstdc++ keeps up to 15 characters inside the std::string object, so there even the
// 16-character copy has to allocate.
BENCHMARK(BM_StdCopy)->Arg(16)->Arg(1024);

// Copy, then change the copy: the price of copy-on-write.
void BM_ZuCopyAndChange(benchmark::State &state) {
  const ZuString src(std::string(state.range(0), 'x').c_str());
  for (auto _ : state) {
    ZuString copy(src);
    // The write goes to the copy; src stays as it was, so each iteration starts from the same
    // state.
    copy += 'y';
    benchmark::DoNotOptimize(copy.chars());
  }
}
BENCHMARK(BM_ZuCopyAndChange)->Arg(16)->Arg(1024);

void BM_StdCopyAndChange(benchmark::State &state) {
  const std::string src(state.range(0), 'x');
  for (auto _ : state) {
    std::string copy(src);
    copy += 'y';
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_StdCopyAndChange)->Arg(16)->Arg(1024);

// ---- hash look-up -----------------------------------------------------------------

std::vector<std::string> names(int n) {
  std::vector<std::string> out;
  static const char *stems[] = {"path", "prompt", "history", "alias_", "opt", "LS_", "dir", "x"};
  // The index makes each key unique though the eight stems repeat: "path0", "prompt1", up to "x7",
  // then "path8".
  for (int i = 0; i < n; ++i) out.push_back(stems[i % 8] + std::to_string(i));
  return out;
}

void BM_ZuHashLookup(benchmark::State &state) {
  const std::vector<std::string> keys = names(static_cast<int>(state.range(0)));
  ZuHash h;
  // Filling the table happens before the loop and is not timed. The value is a heap object handed
  // to the table.
  for (const std::string &k : keys) h.put(ZuString(k.c_str()), new ZuString(k.c_str()));
  for (auto _ : state) {
    for (const std::string &k : keys) benchmark::DoNotOptimize(h.get(k.c_str()));
    benchmark::DoNotOptimize(h.get("missing"));
  }
  // 300 keys that are found and one that is missing make 301 look-ups an iteration.
  state.SetItemsProcessed(state.iterations() * (keys.size() + 1));
}
BENCHMARK(BM_ZuHashLookup)->Arg(300);

void BM_StdUnorderedMapLookup(benchmark::State &state) {
  const std::vector<std::string> keys = names(static_cast<int>(state.range(0)));
  std::unordered_map<std::string, std::string> h;
  for (const std::string &k : keys) h[k] = k;
  for (auto _ : state) {
    // Looked up by C string, as the shell does, so the key is built each time.
    for (const std::string &k : keys) benchmark::DoNotOptimize(h.find(k.c_str()));
    // A miss returns end(); it is timed here too, to match the other table's run.
    benchmark::DoNotOptimize(h.find("missing"));
  }
  state.SetItemsProcessed(state.iterations() * (keys.size() + 1));
}
BENCHMARK(BM_StdUnorderedMapLookup)->Arg(300);

// ---- vectors ------------------------------------------------------------------------

void BM_ZuVectorAppend(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // Made anew inside the loop, so growth from empty is timed in each iteration, and so is the
    // vector's destruction.
    ZuVector v;
    for (int i = 0; i < n; ++i) v.append(new ZuString);
    benchmark::DoNotOptimize(v.top());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// Three sizes show whether the cost of one append stays level as the vector grows.
BENCHMARK(BM_ZuVectorAppend)->Arg(1000)->Arg(20000)->Arg(200000);

void BM_StdVectorAppend(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  for (auto _ : state) {
    // unique_ptr makes the vector own its elements, so deleting them at the end of the iteration
    // is part of the time.
    std::vector<std::unique_ptr<ZuString>> v;
    for (int i = 0; i < n; ++i) v.push_back(std::make_unique<ZuString>());
    benchmark::DoNotOptimize(v.back().get());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_StdVectorAppend)->Arg(1000)->Arg(20000)->Arg(200000);

// Orders elements by their text. The casts are unchecked, so a vector sorted with it may hold
// nothing but ZuString objects.
struct ByText : ZuComparer {
  int operator()(const ZuObject *a, const ZuObject *b) override {
    return static_cast<const ZuString *>(a)->compare(static_cast<const ZuString *>(b)->chars());
  }
};

void BM_ZuVectorSortComparer(benchmark::State &state) {
  const int n = static_cast<int>(state.range(0));
  ByText byText;
  for (auto _ : state) {
    // The clock stops while a fresh vector is filled; sorting the same one again would time input
    // already in order.
    state.PauseTiming();
    ZuVector v;
    // 7919 is a prime that does not divide 20000, so the numbers 0 to 19999 appear once each in
    // scattered order: 0, 7919, 15838, 3757 and so on. They are compared as text, where "10" comes
    // before "9".
    for (int i = 0; i < n; ++i) v.append(new ZuString(std::to_string((i * 7919L) % n).c_str()));
    state.ResumeTiming();
    v.sort(byText);
    benchmark::DoNotOptimize(v.top());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ZuVectorSortComparer)->Arg(20000);

// ---- reading a long script ------------------------------------------------------------

void BM_StreamReaderReadLine(benchmark::State &state) {
  const int lines = static_cast<int>(state.range(0));
  // An array and not a pointer to a literal, because mkstemp writes the name it chose over the
  // X's.
  char path[] = "/tmp/tovdos_bench_XXXXXX";
  const int fd = mkstemp(path);
  // The stream takes over the descriptor, so the fclose below closes both and flushes the text
  // before the first read.
  std::FILE *out = fdopen(fd, "w");
  for (int i = 0; i < lines; ++i) std::fprintf(out, "echo line %d of the script with some words\n", i);
  std::fclose(out);
  for (auto _ : state) {
    // Opened again for each iteration so that reading starts at the first line; opening and
    // closing are timed along with it.
    std::FILE *in = std::fopen(path, "r");
    StreamReader r(in);
    ZuString line;
    long total = 0;
    while (r.readLine(line) >= 0) total += line.length();
    // Using the total keeps the compiler from dropping the reads as unused work.
    benchmark::DoNotOptimize(total);
    std::fclose(in);
  }
  std::remove(path);
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_StreamReaderReadLine)->Arg(200000)->Unit(benchmark::kMillisecond);

}  // namespace
