// Alias "$" macros and the DOS-style argument rewrite. The input is the alias
// text, a line feed, then the command's arguments.
#include "foundation/zuhash.h"
#include "fuzz/fuzz.h"
#include "shell/shell.h"

FUZZ_TARGET(alias) {
  const std::string s = fuzz::text(data, size);
  const size_t nl = s.find('\n');
  const ZuString text(s.substr(0, nl).c_str());
  const ZuString args(nl == std::string::npos ? "" : s.substr(nl + 1).c_str());

  ZuVector argv;
  argv.append(new ZuString("cmd"));
  args.splitTo(argv);

  ZuString out;
  expandAliasMacros(text, argv, args, out);
  // Macros never multiply: each is replaced by at most the whole argument list.
  FUZZ_CHECK(out.length() <= text.length() * (args.length() + 4) + args.length() + 1);

  ZuString dos;
  dosStyleArgs(args, dos);
  FUZZ_CHECK(dos.length() <= 2 * args.length());
  ZuString again("prefix ");
  dosStyleArgs(text, again);
}
