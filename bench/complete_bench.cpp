// Listing the completions of a directory of 20,000 entries, beside GNU ls
// listing the same directory in columns into a pipe.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/completion.h"
#include "fs/zudir.h"
#include "platform/host.h"
#include "shell/dosshell.h"

namespace {

const int entries = 20000;

// The scratch directory, made once and removed at exit.
class BigDir {
 public:
  BigDir() {
    host::init();
    char tmpl[] = "/tmp/tovdos_bench_XXXXXX";
    if (!mkdtemp(tmpl)) std::abort();
    path = std::filesystem::canonical(tmpl).string();
    for (int i = 0; i < entries; ++i) {
      char name[32];
      // Names of mixed length and case, as a real directory has.
      std::snprintf(name, sizeof name, "%s%05d%s", i % 3 ? "file" : "File", i,
                    i % 7 ? ".txt" : "_long_name.dat");
      std::ofstream(path + "/" + name);
    }
    std::string dos;
    host::toDos(path.c_str(), dos);
    if (ZuDir::chdir(dos.c_str()) != 0) std::abort();
  }
  ~BigDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
};

BigDir &bigDir() {
  static BigDir d;
  return d;
}

// The editor with its output counted instead of shown.
class CountingEditor : public DosShell {
 public:
  using GetLine::listing_;
  long bytes = 0;
  int getkey() override { return -1; }
  void putchr(int) override { ++bytes; }
  void putText(const char *, int n) override { bytes += n; }
  void putbs(int n) override { bytes += n > 0 ? n : 0; }
  int prompt() override {
    bytes += 2;
    setWidth(78);
    return 78;
  }
};

void BM_CompletionListing(benchmark::State &state) {
  bigDir();
  CountingEditor ed;
  ed.buffer.init();
  long out = 0;
  for (auto _ : state) {
    Completion comp;
    comp.word = "f";
    comp.count = ed.makeCompletionList(comp.word, comp.list);
    comp.list.sort();
    ed.bytes = 0;
    ed.listing_(comp);
    out = ed.bytes;
    if (comp.count != entries) state.SkipWithError("wrong number of candidates");
  }
  ed.buffer.term();
  state.counters["entries"] = entries;
  state.counters["bytes_out"] = static_cast<double>(out);
}
BENCHMARK(BM_CompletionListing)->Unit(benchmark::kMillisecond);

// The candidates alone: the directory search and the candidate strings.
void BM_CompletionCandidates(benchmark::State &state) {
  bigDir();
  CountingEditor ed;
  for (auto _ : state) {
    ZuVector list;
    if (ed.makeCompletionList("f", list) != entries) state.SkipWithError("wrong number of candidates");
  }
}
BENCHMARK(BM_CompletionCandidates)->Unit(benchmark::kMillisecond);

// GNU ls of the same directory (every name starts with f), sorted, in 80 columns.
void BM_GnuLs(benchmark::State &state) {
  const std::string cmd = "cd '" + bigDir().path + "' && COLUMNS=80 LC_ALL=C ls -C --color=never";
  long out = 0;
  for (auto _ : state) {
    std::FILE *p = host::popen(cmd.c_str(), "r");   // the child gets PATH in host form
    if (!p) {
      state.SkipWithError("ls cannot run");
      break;
    }
    char buf[65536];
    out = 0;
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out += static_cast<long>(n);
    host::pclose(p);
    if (out == 0) state.SkipWithError("ls wrote nothing");
  }
  state.counters["entries"] = entries;
  state.counters["bytes_out"] = static_cast<double>(out);
}
BENCHMARK(BM_GnuLs)->Unit(benchmark::kMillisecond);

}  // namespace
