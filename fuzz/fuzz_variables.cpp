// Variable expansion of a command line. The first byte picks the shell:
// with script arguments or without (the interactive kind); the rest is the line.
#include <cstring>

#include "foundation/zuhash.h"
#include "fuzz/fuzz.h"
#include "shell/shell.h"
#include "shell/variables.h"
#include "tests/shell/testshell.h"

namespace {

const char *const props[][2] = {
    {"tovfuzz", "bar"}, {"tovfuzz.x", "%tovfuzz%$tovfuzz"}, {"tovfuzzempty", ""},
    {"tovfuzzlist", "C:\\OS2;C:\\Program Files;;x y;"}, {"tovfuzz2", "\x82\xa0%"}};

}  // namespace

FUZZ_TARGET(variables) {
  static const bool once = [] {
    static char e[] = "TOVFUZZENV=env;value";
    putenv(e);
    return true;
  }();
  (void)once;
  if (size == 0) return;
  const bool withArgs = data[0] & 1;
  ZuString line(fuzz::text(data + 1, size - 1).c_str());

  for (auto &p : props) properties.put(p[0], new ZuString(p[1]));
  {
    TestShell shell;
    if (withArgs) shell.setArgs({"script.cmd", "one", "two words", "\"q\"", "%1", "$*"});
    VariableFilter filter(shell);
    const ZuString before(line);
    filter(line);
    // Text without references passes unchanged.
    if (!std::strpbrk(before.chars(), "%$")) FUZZ_CHECK(line == before);
    // A second pass over the result must not blow up either.
    filter(line);

    ZuString name(fuzz::text(data + 1, size - 1).c_str()), value;
    (void)filter.lookup(name, value);
  }
  for (auto &p : props) properties.remove(p[0]);
}
