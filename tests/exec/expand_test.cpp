// Command-line expansion: built-in redirections, folder abbreviations,
// here-documents, and back-quotes that must not recurse for ever.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "exec/shell4.h"
#include "fs/zudir.h"
#include "platform/host.h"
#include "tests/foundation/spans.h"
#include "tests/shell/testshell.h"

namespace {

// Collects output in a string that belongs to the test. It holds a reference, so the string must
// outlive the recorder.
class Recorder : public Writer {
 public:
  explicit Recorder(std::string &into) : text(into) {}
  Writer &write(char c) override {
    text += c;
    return *this;
  }
  std::string &text;
};

std::string slurp(const char *path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Gives each test a temporary directory of its own and points TMP at it, so that here-documents
// are created there and leftOver can count them.
class ExpandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, since mkdtemp puts the name it chose over the X's.
    char tmpl[] = "/tmp/tovdos-expand-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    const char *t = std::getenv("TMP");
    savedTmp = t ? t : "";
    setenv("TMP", dir.c_str(), 1);
  }
  void TearDown() override {
    // Properties and aliases outlast a single test. Removing them here also covers a test that an
    // ASSERT ended early.
    for (const char *key : {"tilde", "dots", "backquote"}) properties.remove(key);
    aliases.remove("again");
    setenv("TMP", savedTmp.c_str(), 1);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  // Files left in the temporary directory.
  int leftOver() {
    std::string names;
    int n = 0;
    for (ZuDir d((dir + "/*").c_str()); *d; ++d) {
      if (std::string(d.name()) != "." && std::string(d.name()) != "..") ++n;
    }
    return n;
  }
  std::string dir, savedTmp;
};

TEST_F(ExpandTest, BuiltinRedirectionsAreTakenOut) {
  // A 1 right before ">" is the handle and goes with the redirection, so "a1>f" leaves "a". A ">"
  // inside quotes is plain text.
  struct Case {
    const char *args, *text;
    bool outIsFile;
  } cases[] = {
      {"a > f b", "a  b", true},
      {"a1>f", "a", true},
      {"\"x>y\" 1\"2>\"", "\"x>y\" 1\"2>\"", false},
      {"x>>f", "x", true},
  };
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The redirections name a relative file f; from here it lands in the directory that TearDown
  // deletes.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  for (const Case &c : cases) {
    TestShell sh;
    ZuString out;
    EXPECT_EQ(sh.explode4internal(c.args, out), 0) << c.args;
    EXPECT_STREQ(out.chars(), c.text) << c.args;
    // The cast succeeds only if standard output was switched to a file.
    EXPECT_EQ(dynamic_cast<FileWriter *>(sh.out()) != nullptr, c.outIsFile) << c.args;
  }
  ASSERT_EQ(chdir(cwd), 0);
}

TEST_F(ExpandTest, ForwardingBothWaysDoesNotLoop) {
  // As for handles: the second forward finds both on the same target already.
  struct Case {
    // What each of the two original recorders has received in the end. For "x 1>&2 2>&1" output
    // first joins the error recorder, the second forward changes nothing, and both letters land
    // there.
    const char *args, *toOut, *toErr;
  } cases[] = {
      {"x 1>&2 2>&1", "", "oe"},
      {"x 2>&1 1>&2", "oe", ""},
  };
  for (const Case &c : cases) {
    // Declared before the shell, so the strings are still there when it is destroyed.
    std::string errText, outText;
    TestShell sh;
    sh.setErr(new Recorder(errText));
    sh.setOut(new Recorder(outText));
    ZuString out;
    ASSERT_EQ(sh.explode4internal(c.args, out), 0) << c.args;
    *sh.out() << "o";
    *sh.err() << "e";
    EXPECT_EQ(outText, c.toOut) << c.args;
    EXPECT_EQ(errText, c.toErr) << c.args;
  }
}

TEST_F(ExpandTest, BuiltinRedirectionErrors) {
  struct Case {
    const char *args, *message;
  } cases[] = {
      {"x 1>f | cat", "ambigous redirect.\n"},
      {"x >", "syntax error near unexpected token `newline'\ncan't redirect stdout.\n"},
      {"x 2>", "syntax error near unexpected token `newline'\ncan't redirect stderr.\n"},
  };
  for (const Case &c : cases) {
    TestShell sh;
    ZuString out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(sh.explode4internal(c.args, out), -1) << c.args;
    sh.resetStreams();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message) << c.args;
  }
  TestShell sh;
  ZuString out;
  testing::internal::CaptureStderr();
  // The directory is missing, so the open fails. The message shows the path with backslashes
  // although it was given with slashes.
  EXPECT_EQ(sh.explode4internal("x 2>/no/such/dir/f", out), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\\no\\such\\dir\\f: No such file or directory\ncan't redirect stderr.\n");
}

TEST_F(ExpandTest, FolderAbbreviations) {
  const char *home = std::getenv("HOME");
  const std::string savedHome = home ? home : "";
  // The blank in the directory makes the quotes in the results necessary.
  setenv("HOME", "C:\\h o", 1);
  // Being set is what switches an abbreviation on; the value may be empty. Without "tilde" the
  // word stays as typed, as the end of the test shows.
  properties.put("tilde", new ZuString(""));
  properties.put("dots", new ZuString(""));
  // A line for a program gets the directory as data, quoted.
  const char *cases[][3] = {
      {"~\\bin x~ \"~\" .. .../a", "\"C:\\h o\"\\bin x~ \"~\" .. ..\\../a",
       "\"«C:\\h o»\"\\bin x~ \"~\" .. \"«..\\..»\"/a"},
      {"a ~", "a \"C:\\h o\"", "a \"«C:\\h o»\""},
  };
  for (auto &c : cases) {
    TestShell sh;
    ZuString out;
    ASSERT_EQ(sh.explode4internal(c[0], out), 0);
    EXPECT_STREQ(out.chars(), c[1]) << c[0];
    CommandText line;
    // The same expansion as for a built-in, but here the directory is marked as data, shown
    // between « and », and "..\.." is quoted too.
    ASSERT_EQ(sh.explode4external(ZuString("cmd ") += c[0], line), 0);
    EXPECT_EQ(spans::show(line), std::string("cmd ") + c[2]) << c[0];
  }
  properties.remove("tilde");
  TestShell sh;
  ZuString out;
  ASSERT_EQ(sh.explode4internal("~\\bin", out), 0);
  EXPECT_STREQ(out.chars(), "~\\bin");
  setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(ExpandTest, HereDocuments) {
  setenv("TOVDOS_EXPAND_X", "value", 1);
  // Input for two documents in a row. "END more" closes the second although more text follows the
  // word, and "ignored" is not read.
  TestShell sh({"one %TOVDOS_EXPAND_X%", "EOF", "two %TOVDOS_EXPAND_X%", "END more", "ignored"});
  CommandText out;
  // The quotes in "E"ND are dropped from the end word, but they turn off variable expansion: the
  // second document keeps %TOVDOS_EXPAND_X% while the first gets its value.
  ASSERT_EQ(sh.explode4external("cat <<EOF <=\"E\"ND arg", out), 0);
  EXPECT_EQ(sh.prompts[0], "EOF>");
  // Prompt 1 was for the line that closed the first document, so prompt 2 is the first one of the
  // second.
  EXPECT_EQ(sh.prompts[2], "END>");
  EXPECT_EQ(sh.nesting.size(), 0);
  // hereDocFile names the document read last; the search below finds the first one as the file
  // that is not this.
  const std::string second = sh.hereDocFile.chars();
  const std::string line = spans::show(out);
  // sh gets each document on a handle of its own, never by the file's name:
  // "<<" closed again for the program, "<=" as the name of that handle.
  auto quoted = [](const std::string &name) { return "\"«" + name + "»\""; };
  std::string handleName;
  host::toDos("/dev/fd/8", handleName);
  // Handle 9 becomes standard input and is then closed under its own number; the "<=" document is
  // passed as the name of handle 8.
  EXPECT_EQ(line, "cat <&9 9<&-  " + quoted(handleName) + " arg");
  std::string first;
  for (ZuDir d((dir + "/*").c_str()); *d; ++d) {
    std::string dosName;
    host::toDos((dir + "/" + d.name()).c_str(), dosName);
    if (std::string(d.name()) != "." && std::string(d.name()) != ".." && dosName != second) first = dosName;
  }
  std::string hostFirst, hostSecond;
  host::toHost(first.c_str(), hostFirst);
  host::toHost(second.c_str(), hostSecond);
  EXPECT_EQ(slurp(hostFirst.c_str()), "one value\n");
  EXPECT_EQ(slurp(hostSecond.c_str()), "two %TOVDOS_EXPAND_X%\n");
  // The first file waits for the command; hereDocFile is the dispatcher's.
  EXPECT_EQ(leftOver(), 2);
  // Deletes only the first document. The one named by hereDocFile remains, so the test removes it
  // itself.
  removeExtraDocuments();
  EXPECT_EQ(leftOver(), 1);
  host::remove(second.c_str());

  // The own runner opens a "<<" document itself, through the shell's descriptor.
  properties.put("standalone", new ZuString("1"));
  TestShell empty({"line"});
  // With a blank after "<<" there is no end word: x stays an argument and the document runs to the
  // end of input.
  ASSERT_EQ(empty.explode4external("cat << x", out), 0);
  properties.remove("standalone");
  EXPECT_EQ(spans::show(out), std::string("cat <") + quoted(empty.hereDocFile.chars()) + " x");
  host::remove(empty.hereDocFile.chars());

  // Input ends before the end word is seen; the lines read so far still make the document.
  TestShell ended({"only line"});
  ASSERT_EQ(ended.explode4external("cat <<EOF", out), 0);
  std::string hostEnded;
  host::toHost(ended.hereDocFile.chars(), hostEnded);
  EXPECT_EQ(slurp(hostEnded.c_str()), "only line\n");
  host::remove(ended.hereDocFile.chars());
}

TEST_F(ExpandTest, ExternalPipeRewrite) {
  TestShell sh;
  CommandText out;
  ASSERT_EQ(sh.explode4external("a x |& b \"|&\"", out), 0);
  // "|&" is rewritten inside quotes as well.
  EXPECT_STREQ(out.chars(), "a x 2>&1 | b \"2>&1 |\"");
  ASSERT_EQ(sh.explode4external("C:/bin/prog", out), 0);
  EXPECT_STREQ(out.chars(), "C:\\bin\\prog");
}

TEST_F(ExpandTest, BackquoteRecursionIsBounded) {
  properties.put("backquote", new ZuString(""));
  // The alias runs itself in back-quotes, so each level starts another until the nesting limit
  // stops it.
  aliases.put("again", new ZuString("print `again`"));
  TestShell sh;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  sh.interpret("again");
  testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  // Looks for the message within the output, as other text may surround it.
  EXPECT_NE(err.find("!!! too deep nesting shell !!!\n"), std::string::npos);
  // The levels that were cut short must not leave temporary files either.
  EXPECT_EQ(leftOver(), 0);
}

}  // namespace
