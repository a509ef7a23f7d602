// A line of many single-quoted words through the stages of the shell: each
// span is measured once, so the time per word stays the same when the line
// is twice as long.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "commands/commands.h"
#include "exec/mysystem.h"
#include "platform/cmdline.h"
#include "shell/variants.h"

namespace {

std::string quotedWords(const char *command, int words) {
  std::string line(command);
  for (int i = 0; i < words; ++i) line += " 'w" + std::to_string(i % 10) + "'";
  return line;
}

void perWord(benchmark::State &state, int words) {
  state.counters["per_word"] =
      benchmark::Counter(words, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A built-in line, every stage from the cut to the command.
void BM_SingleQuotedBuiltinLine(benchmark::State &state) {
  const int words = static_cast<int>(state.range(0));
  const std::string line = quotedWords("print", words) + " >/dev/null";
  registerBuiltins();
  OneLineShell shell("");
  for (auto _ : state) benchmark::DoNotOptimize(shell.interpret(CommandText(line.c_str())));
  perWord(state, words);
}
BENCHMARK(BM_SingleQuotedBuiltinLine)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

// A line for a program up to the point of starting it: expanded, then read
// by the own runner (its line and stages) and written for sh.
void BM_SingleQuotedProgramLine(benchmark::State &state) {
  const int words = static_cast<int>(state.range(0));
  const std::string line = quotedWords("echo", words);
  OneLineShell shell("");
  for (auto _ : state) {
    CommandText expanded, runner;
    shell.explode4external(CommandText(line.c_str()), expanded);
    runnerLine(expanded, runner);
    std::vector<CommandText> stages;
    splitStages(runner, stages);
    std::string forSh;
    host::shellLine(expanded, forSh);
    benchmark::DoNotOptimize(forSh.data());
  }
  perWord(state, words);
}
BENCHMARK(BM_SingleQuotedProgramLine)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond);

}  // namespace
