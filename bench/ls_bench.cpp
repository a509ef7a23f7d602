// The lister beside GNU ls (LC_ALL=C): `ls`, `ls -l` and `ls -lt` of a
// directory of 20,000 files, written to a file. Each Ls benchmark reports
// its time over GNU ls doing the same listing as the counter "vs_gnu".
// GNU ls runs as a process, so its times include its start; "vs_gnu_F"
// compares plain `ls` with `ls -F`, which like ours looks at every file's
// mode to mark directories and programs.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "io/writer.h"
#include "platform/host.h"
#include "shell/variants.h"

extern char **environ;

namespace {

constexpr int kFiles = 20000;

struct Fixture {
  std::string root;      // host path of the scratch directory
  std::string listed;    // the directory of kFiles files, host path
  std::string listedDos; // the same in the shell's notation
  std::string out;       // where the listings go

  Fixture() {
    host::init();
    char tmpl[] = "/tmp/tovdos-lsbench-XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    root = tmpl;
    listed = root + "/big";
    out = root + "/out.txt";
    std::filesystem::create_directory(listed);
    for (int i = 0; i < kFiles; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/file%05d.txt", i);
      const int fd = ::open((listed + name).c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd >= 0) {
        // Sizes and times that differ, so that the sorts have work to do.
        if (i % 7) (void)!::write(fd, name, static_cast<size_t>(i % 13));
        ::close(fd);
        const timespec times[2] = {{1230000000L + i * 97L % 100000, 0}, {1230000000L + i * 97L % 100000, 0}};
        ::utimensat(AT_FDCWD, (listed + name).c_str(), times, 0);
      }
    }
    host::toDos(listed.c_str(), listedDos);
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
};

Fixture &fixture() {
  static Fixture f;
  return f;
}

// Seconds GNU ls takes for the listing, median of several runs.
double gnuSeconds(const std::vector<std::string> &flags) {
  static std::map<std::vector<std::string>, double> known;
  if (auto it = known.find(flags); it != known.end()) return it->second;
  Fixture &f = fixture();
  std::vector<std::string> words = {"ls"};
  words.insert(words.end(), flags.begin(), flags.end());
  words.push_back(f.listed);
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"LC_ALL=C", "PATH=/usr/bin:/bin"};
  std::vector<char *> envp;
  for (std::string &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<double> runs;
  for (int i = 0; i < 9; ++i) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, f.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = 0;
    // By its path: the host layer has put PATH into the shell's own form.
    const char *program = ::access("/usr/bin/ls", X_OK) == 0 ? "/usr/bin/ls" : "/bin/ls";
    if (posix_spawn(&pid, program, &fa, nullptr, argv.data(), envp.data()) != 0 ||
        waitpid(pid, &status, 0) < 0 || status != 0) {
      std::fprintf(stderr, "ls_bench: GNU ls did not run\n");
      std::abort();
    }
    runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    posix_spawn_file_actions_destroy(&fa);
  }
  std::sort(runs.begin(), runs.end());
  return known[flags] = runs[runs.size() / 2];
}

void runLs(benchmark::State &state, const char *flags, const std::vector<std::string> &gnuFlags) {
  Fixture &f = fixture();
  ZuString args(flags);
  args << ' ' << f.listedDos.c_str();
  OneLineShell shell("");
  std::vector<double> runs;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    shell.setOut(new FileWriter(f.out.c_str(), "w"));
    cmd_ls(shell, args);
    shell.setOut(new StreamWriter(stdout));   // closes the file
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(s);
    runs.push_back(s);
  }
  std::sort(runs.begin(), runs.end());
  const double ours = runs[runs.size() / 2];
  state.counters["vs_gnu"] = ours / gnuSeconds(gnuFlags);
  if (gnuFlags.empty()) state.counters["vs_gnu_F"] = ours / gnuSeconds({"-F"});
}

void BM_Ls(benchmark::State &state) { runLs(state, "", {}); }
void BM_LsLong(benchmark::State &state) { runLs(state, "-l", {"-l"}); }
void BM_LsLongByTime(benchmark::State &state) { runLs(state, "-lt", {"-lt"}); }

BENCHMARK(BM_Ls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_LsLong)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_LsLongByTime)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace
