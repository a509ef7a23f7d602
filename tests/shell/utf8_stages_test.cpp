// The stages that step over characters, in utf8 beside sjis: a separator,
// brace, path delimiter or "-" right after a UTF-8 character is seen, and
// no character is split. (The sjis rows show the same text read by the
// lead-byte rule, where 0x81-0x9F last bytes take the next byte along.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exec/backquote.h"
#include "foundation/zuhash.h"
#include "fs/zudir.h"
#include "platform/host.h"
#include "tests/foundation/textmode.h"
#include "tests/shell/testshell.h"

namespace {

constexpr ZuCodeset S = ZuCodeset::sjis, U = ZuCodeset::utf8;

std::string text(const ZuString &s) { return std::string(s.chars(), s.length()); }

std::string brace(const char *w) {
  ZuString out;
  const int r = strfork(w, out);
  return text(out) + " #" + std::to_string(r);
}
std::string dosArgs(const char *w) {
  ZuString out;
  dosStyleArgs(w, out);
  return text(out);
}
std::string slashes(const char *w) {
  ZuString out;
  ZuDir::f2b(w, out);
  return text(out);
}
std::string hostLine(const char *w) {
  std::string out;
  host::hostCommandLine(w, out);
  return out;
}
std::string split(const char *w) {
  std::string dir, last;
  host::splitPath(w, dir, last);
  return dir + "|" + last;
}

}  // namespace

TEST(Utf8Stages, Table) {
  struct Case {
    const char *stage;
    std::function<std::string(const char *)> fn;
    ZuCodeset mode;
    const char *in;
    std::string out;
  };
  const std::vector<Case> cases = {
      {"brace", brace, U, "{あ,語}ß", "あß 語ß #2"},
      {"brace", brace, U, "x{É,я}{ü,😀}", "xÉü xÉ😀 xяü xя😀 #2"},
      {"brace", brace, S, "x{É,я}", "x{É,я} #-1"},
      {"dosStyleArgs", dosArgs, U, "あ/ -x 語/y", "あ\\. /x 語\\y"},
      {"dosStyleArgs", dosArgs, S, "あ/ -x", "あ\\. /x"},   // "/" is no trail byte
      {"f2b", slashes, U, "あ//b\\\\語/", "あ\\b\\語\\"},
      {"f2b", slashes, S, "あ//b", "あ\\b"},
      {"hostCommandLine", hostLine, U, "echo あ\\x É>nul \"я\\\"", "echo あ/x É>/dev/null \"я\\\""},
      {"splitPath", split, U, "C:\\あ\\語.txt", "C:\\あ\\|語.txt"},
      {"splitPath", split, U, "я\\", "я\\|"},
      {"splitPath", split, S, "я\\x", "|я\\x"},
  };
  for (const Case &c : cases) {
    TextMode m(c.mode);
    EXPECT_EQ(c.fn(c.in), c.out) << c.stage << ' ' << ZuEncoding::name(c.mode) << ' ' << c.in;
  }
}

TEST(Utf8Stages, ReadCommandCutsAfterUtf8Words) {
  const struct {
    const char *encoding;
    const char *in;
    std::vector<std::string> out;
  } cases[] = {
      {"utf8", "print É ; print ü", {"print É", " print ü"}},
      {"utf8", "print я& x", {"print я&", " x"}},
      {"utf8", "print \"я ; x\" ; y", {"print \"я ; x\"", " y"}},
      {"sjis", "print я| x", {"print я| x"}},   // 0x8F takes "|" as its trail byte
      {"sjis", "print я& x", {"print я&", " x"}},
  };
  for (const auto &c : cases) {
    properties.put("encoding", new ZuString(c.encoding));
    TestShell shell({c.in});
    std::vector<std::string> got;
    for (ZuString cmd; shell.readcommand(cmd) >= 0; cmd.erase()) got.push_back(text(cmd));
    EXPECT_EQ(got, c.out) << c.encoding << ' ' << c.in;
  }
  properties.remove("encoding");
  ZuEncoding::update();
}
