// Output that cannot be written (a full disk under a redirection, a
// here-document or a back-quote capture), a shell short of descriptors, and
// one short of memory. Each fails the one command with a message; nothing
// runs on part of its input, and no output lands in the wrong place.
#include <string>

#include "tests/editor/pty/fault_run.h"

namespace {

using faultrun::Child;
using faultrun::Scratch;

// A file size limit plays the full disk: 300 bytes do not fit in 200.
TEST(OutputFaults, AFullDiskFailsTheCommand) {
  const std::string big(300, 'x');
  struct Case {
    std::string script, out, err;
  } cases[] = {
      {"print " + big + ">f.txt\nif errorlevel 1 print failed\n", "failed\n", "f.txt: File too large\n"},
      {"cat <<END\n" + big + "\nEND\nprint after\n", "after\n", "here-document: File too large\n"},
      {"print `cat big.txt`\nprint after\n", "after\n", "`cat big.txt`: File too large\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.script.substr(0, 20));
    Scratch s;
    faultrun::spit(s / "t.cmd", c.script);
    faultrun::spit(s / "big.txt", big);
    faultrun::Options o;
    o.fileSize = 200;
    Child r(s, {"-Dbackquote", "-f", "t.cmd"}, o);
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.out(), c.out);
    EXPECT_EQ(r.err(), c.err);
    EXPECT_TRUE(std::filesystem::is_empty(s / "tmp")) << "a temporary file was left";
  }
}

// Ten descriptors: every command either does its work where it was told to
// or says why not, with the shell's own runner and through the system's.
TEST(OutputFaults, TenDescriptors) {
  for (const char *runner : {"-Dstandalone=1", "-Dstandalone="}) {
    SCOPED_TRACE(runner);
    Scratch s;
    faultrun::spit(s / "t.cmd",
                   "print a>a.txt\n"
                   "print `print captured`\n"
                   "print piped | cat\n"
                   "cat <<END\nhere\nEND\n"
                   "/bin/echo b >b.txt\n"
                   "print end\n");
    faultrun::Options o;
    o.descriptors = 10 + faultrun::runtimeDescriptors;
    Child r(s, {"-Dbackquote", runner, "-f", "t.cmd"}, o);
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(faultrun::slurp(s / "a.txt"), "a\n");
    const std::string out = r.out(), err = r.err();
    // The system's command processor may itself be short of descriptors for
    // the here-document and the program's redirection: then it says so.
    const std::string doc = out.find("here\n") != std::string::npos ? "here\n" : "";
    EXPECT_EQ(out, "captured\npiped \n" + doc + "end\n") << err;
    const std::string b = faultrun::slurp(s / "b.txt");
    EXPECT_TRUE(b == "b\n" || (b.empty() && !err.empty())) << b << err;
    if (doc.empty()) {
      EXPECT_NE(err, "");
    }
    EXPECT_EQ(out.find("\nb\n"), std::string::npos) << "the program wrote to the shell's output";
  }
}

}  // namespace

namespace {

// A variable doubled until memory runs out (a 60 MB address space): each
// command that could not get its memory says so and fails, none runs on cut
// text, and the script goes on.
TEST(MemoryFaults, AFailedStringAllocationFailsTheCommand) {
  Scratch s;
  std::string script = "set a=xxxxxxxxxxxxxxxx\n";
  for (int i = 0; i < 22; ++i) script += "set a=%a%%a%\n";
  script += "if not %a%==b print compared\nprint after\n";
  faultrun::spit(s / "t.cmd", script);
  faultrun::Options o;
  o.addressSpace = 60L << 20;
  Child r(s, {"-f", "t.cmd"}, o);
  ASSERT_TRUE(r.wait());
  const std::string err = r.err();
  if (err.find("Sanitizer") != std::string::npos) GTEST_SKIP() << "a sanitizer build cannot run in 60 MB";
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 1);   // the failed commands' status, which print leaves as it is
  EXPECT_TRUE(r.out().ends_with("after\n")) << r.out().substr(0, 200);
  ASSERT_FALSE(err.empty());
  size_t lines = 0;
  for (size_t at = 0; at < err.size(); at = err.find('\n', at) + 1) {
    EXPECT_EQ(err.substr(at, err.find('\n', at) - at), "tovdos: out of memory");
    ++lines;
  }
  EXPECT_LE(lines, 24u);
}

}  // namespace

namespace {

// A line one byte longer than a string can be is refused whole, in a script
// and on standard input: no part of it runs, and the next line does.
TEST(MemoryFaults, ALineTooLongForAStringIsNotRun) {
  Scratch s;
  const std::string text = "print start\nprint " + std::string(64 << 20, 'a') + "\nprint after\n";
  faultrun::spit(s / "t.cmd", text);
  const std::string refused = "tovdos: line longer than 67108864 bytes: not run.\n";
  {
    Child r(s, {"-f", "t.cmd"});
    ASSERT_TRUE(r.wait(60));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out(), "start\nafter\n");
    EXPECT_EQ(r.err(), refused);
  }
}

}  // namespace
