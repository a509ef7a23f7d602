/*
 * Tests line input and chained output over files, pipes, stdio streams and strings, and the
 * switching of standard descriptors to files. The readers share one contract: readLine() returns
 * the length of the line, 0 for an empty one and -1 at the end. Writers are mostly tested by
 * closing them at the end of a block and reading the file back. The Redirect tests alter
 * descriptors and console writers of the whole process, so they must restore them before they
 * finish.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "io/reader.h"
#include "io/writer.h"

namespace {

// A scratch directory removed with everything in it at the end of a test.
class StreamTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() writes the final name into its argument, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/tovdos_streams_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  // rmdir() removes only an empty directory, so files made by a test must be registered through
  // file() or path(). A name registered twice does no harm, as the second remove() merely fails.
  void TearDown() override {
    for (const std::string &f : files) std::remove(f.c_str());
    rmdir(dir.c_str());
  }
  std::string file(const std::string &name, const std::string &content) {
    const std::string p = dir + "/" + name;
    // The temporary stream is closed at the end of this statement, so the content is in the file
    // before its path is handed out.
    std::ofstream(p, std::ios::binary) << content;
    files.push_back(p);
    return p;
  }
  // Registers a name for removal without creating the file, for output that the tested code makes
  // itself.
  std::string path(const std::string &name) {
    files.push_back(dir + "/" + name);
    return files.back();
  }
  static std::string slurp(const std::string &p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir;
  std::vector<std::string> files;
};

using Lines = std::vector<std::pair<int, std::string>>;

// The final -1 is recorded too, with whatever the line then holds. The limit of 20 calls keeps a
// reader that never reports the end from hanging the test.
Lines readAll(Reader &r) {
  Lines out;
  ZuString line;
  for (int i = 0; i < 20; ++i) {
    const int n = r.readLine(line);
    out.emplace_back(n, std::string(line.chars(), line.length()));
    if (n < 0) break;
  }
  return out;
}

// The generic algorithm, byte by byte through getchr().
class StringReader : public Reader {
 public:
  explicit StringReader(std::string s) : text(std::move(s)) {}
  int getchr() override {
    // The end is noted only when a read goes past the last byte, as with feof(); after the last
    // byte itself eof() is still false.
    if (pos >= text.size()) {
      atEnd = true;
      return -1;
    }
    // Without the cast a 0xFF byte could become -1 where char is signed and be taken for the end.
    return static_cast<unsigned char>(text[pos++]);
  }
  bool eof() const override { return atEnd; }
 private:
  std::string text;
  std::size_t pos = 0;
  bool atEnd = false;
};

// Collects the output one character at a time. The using-declaration keeps the other write()
// overloads visible beside the override; w.write("xy") depends on it.
class StringWriter : public Writer {
 public:
  using Writer::write;
  Writer &write(char c) override {
    out += c;
    return *this;
  }
  std::string out;
};

// Device and inode together identify a file, so two descriptors compare equal when they refer to
// the same one, whatever their numbers.
struct FileIdentity {
  dev_t dev;
  ino_t ino;
  bool operator==(const FileIdentity &o) const { return dev == o.dev && ino == o.ino; }
};
FileIdentity identity(int fd) {
  struct stat st {};
  fstat(fd, &st);
  return {st.st_dev, st.st_ino};
}

}  // namespace

// ---- readers ----------------------------------------------------------------------

TEST_F(StreamTest, ReadLine) {
  // file is what FileReader must give, other what StreamReader and StringReader must give. An
  // empty other means that all three agree.
  struct Case { std::string content; Lines file; Lines other; };
  // Bytes 0xFF and NUL vanish from a line, so "a\xFF" "b" reads as "ab" with length 2. A last line
  // without newline that holds nothing else counts as the end, not as an empty line. The literal
  // is split because the hex escape would otherwise swallow the b, and the NUL case passes its
  // length because the NUL would cut the string short.
  const std::vector<Case> cases = {
      {"a\nb", {{1, "a"}, {1, "b"}, {-1, ""}}, {}},
      {"\n", {{0, ""}, {-1, ""}}, {}},
      {"", {{-1, ""}}, {}},
      {"one\n\ntwo\n", {{3, "one"}, {0, ""}, {3, "two"}, {-1, ""}}, {}},
      {"a\xFF" "b\n", {{2, "ab"}, {-1, ""}}, {}},
      {std::string("x\0y\n", 4), {{2, "xy"}, {-1, ""}}, {}},
      {"\xFF\n\xFF", {{0, ""}, {-1, ""}}, {}},
      // scripts from DOS machines: CR LF ends a line in a file; elsewhere the CR stays
      {"a\r\nb\r\n", {{1, "a"}, {1, "b"}, {-1, ""}}, {{2, "a\r"}, {2, "b\r"}, {-1, ""}}},
      {"a\rb\n\r", {{3, "a\rb"}, {1, "\r"}, {-1, ""}}, {}},
      {"\r\n", {{0, ""}, {-1, ""}}, {{1, "\r"}, {-1, ""}}},
      {"\x82\xA0\x95\x5C\n", {{4, "\x82\xA0\x95\x5C"}, {-1, ""}}, {}},
  };
  for (const auto &c : cases) {
    const std::string p = file("in.txt", c.content);
    const Lines other = c.other.empty() ? c.file : c.other;
    FileReader fr(p.c_str());
    EXPECT_EQ(readAll(fr), c.file) << c.content;
    FILE *fp = std::fopen(p.c_str(), "r");
    StreamReader sr(fp);
    EXPECT_EQ(readAll(sr), other) << c.content;
    std::fclose(fp);
    StringReader gr(c.content);
    EXPECT_EQ(readAll(gr), other) << c.content;
  }
}

TEST_F(StreamTest, LongLinesAndCarriageReturnsAtEveryOffset) {
  // The lengths around 512 and 1024 move the CR LF pair across those offsets: with 510 it ends
  // just before 512, with 511 the CR is the last byte before it and the LF follows, with 512 both
  // lie behind. The CR must be dropped in each case.
  for (int n : {1, 254, 510, 511, 512, 513, 1023, 1024, 5000}) {
    const std::string body(n, 'x');
    const std::string p = file("long.txt", body + "\r\n" + body + "\n");
    FileReader r(p.c_str());
    EXPECT_EQ(readAll(r), (Lines{{n, body}, {n, body}, {-1, ""}})) << n;
  }
}

TEST_F(StreamTest, FileReaderStates) {
  // A reader whose file could not be opened is at its end at once, whereas one on an empty file
  // gets there only by reading.
  FileReader missing((dir + "/nothing").c_str());
  EXPECT_TRUE(missing.eof());
  EXPECT_EQ(missing.getchr(), -1);
  ZuString line("old");
  // The old text must be cleared even though nothing was read.
  EXPECT_EQ(missing.readLine(line), -1);
  EXPECT_TRUE(line.empty());

  FileReader empty(file("empty", "").c_str());
  EXPECT_FALSE(empty.eof());   // opened, not yet read past the end
  EXPECT_EQ(empty.getchr(), -1);
  EXPECT_TRUE(empty.eof());

  FileReader r;
  EXPECT_EQ(r.open(file("lines", "l1\nl2\nl3\n").c_str()), 0);
  EXPECT_EQ(r.readLine(line), 2);
  std::fpos_t pos;
  ASSERT_EQ(r.getpos(pos), 0);
  r.readLine(line);
  r.readLine(line);
  EXPECT_EQ(r.readLine(line), -1);
  // Going back must also lift the end state reached by the reads above, or the next readLine()
  // would still return -1.
  ASSERT_EQ(r.setpos(pos), 0);
  EXPECT_EQ(r.readLine(line), 2);
  EXPECT_STREQ(line.chars(), "l2");
  // A failed open() does not fall back to the file open before; the reader is at its end.
  EXPECT_EQ(r.open((dir + "/nothing").c_str()), -1);
  EXPECT_TRUE(r.eof());

  FileReader directory(dir.c_str());   // opens on this host, but cannot be read
  // A read error has to count as the end, or a loop that waits for eof() would never finish.
  EXPECT_EQ(directory.readLine(line), -1);
  EXPECT_TRUE(directory.eof());
  EXPECT_EQ(directory.getchr(), -1);
}

TEST(PipeReader, ReadsACommandsOutput) {
  // The doubled backslash leaves the \n for the shell's printf to interpret. The last line has no
  // newline and must still arrive with its length of 3.
  PipeReader r("printf 'one\\ntwo'");
  ZuString line;
  EXPECT_EQ(r.readLine(line), 3);
  EXPECT_STREQ(line.chars(), "one");
  EXPECT_EQ(r.readLine(line), 3);
  EXPECT_EQ(r.readLine(line), -1);
}

// ---- writers ----------------------------------------------------------------------

TEST(Writer, InsertersChainInOrder) {
  StringWriter w;
  // Numbers are written in decimal and the empty string adds nothing, so -12, "" and 0 run
  // together as "-120".
  w << "a" << 5 << 'c' << ZuString("d") << -12 << "" << 0;
  w.write("xy").write('z');
  EXPECT_EQ(w.out, "a5cd-120xyz");
  EXPECT_FALSE(w.isatty());
  StreamWriter none;
  EXPECT_FALSE(none.ok());
  none << "dropped" << 1;   // no stream: nothing happens
  EXPECT_EQ(none.fd(), -1);
}

TEST_F(StreamTest, FileWriterTruncatesOrAppends) {
  const std::string p = file("out.txt", "old\n");
  {
    FileWriter w(p.c_str(), "a");
    ASSERT_TRUE(w.ok());
    EXPECT_FALSE(w.isatty());
    w << "new " << 42 << '\n';
  }
  EXPECT_EQ(slurp(p), "old\nnew 42\n");
  {
    FileWriter w(p.c_str(), "w");
    w << "only";
  }
  EXPECT_EQ(slurp(p), "only");
  FileWriter bad((dir + "/no/such/dir/x").c_str(), "w");
  EXPECT_FALSE(bad.ok());
  bad << "nothing";
}

TEST_F(StreamTest, PipeWriterFeedsACommandAndWaitsForIt) {
  const std::string p = path("piped.txt");
  const std::string command = "  cat > " + p + "  ";
  {
    PipeWriter w(command.c_str());
    ASSERT_TRUE(w.ok());
    // The command is kept without its surrounding blanks.
    EXPECT_STREQ(w.commandText().chars(), ("cat > " + p).c_str());
    // Leaving the block closes the pipe and waits for cat; without the wait the file might be read
    // before cat has written it.
    w << "through " << "the pipe\n";
  }
  EXPECT_EQ(slurp(p), "through the pipe\n");
}

TEST(ConsoleWriters, AreOnStandardOutputAndError) {
  EXPECT_EQ(conOut.fp(), stdout);
  EXPECT_EQ(conErr.fp(), stderr);
  EXPECT_EQ(conOut.fd(), 1);
  EXPECT_EQ(conErr.fd(), 2);
}

// ---- Redirect ---------------------------------------------------------------------

TEST_F(StreamTest, SwitchToAppendsAndResetRestoresTheConsole) {
  const FileIdentity console = identity(1);
  const std::string first = file("first.txt", "old\n");
  const std::string second = path("second.txt");
  {
    Redirect r(1);
    EXPECT_EQ(r.saved, -1);
    ASSERT_EQ(r.switchTo(ZuString(first.c_str()), "a"), 0);
    EXPECT_EQ(r.opened, 1);
    EXPECT_TRUE(fcntl(r.saved, F_GETFD) & FD_CLOEXEC);   // children do not inherit it
    const int saved = r.saved;
    // Writes to the descriptor itself, so the bytes reach the file without passing through a stdio
    // buffer.
    ASSERT_EQ(::write(1, "new\n", 4), 4);
    ASSERT_EQ(r.switchTo(ZuString(second.c_str()), "w"), 0);
    // Saving again here would store the first file as the original, and reset() would return to
    // that instead of the console.
    EXPECT_EQ(r.saved, saved);   // the first duplicate is kept
    ASSERT_EQ(::write(1, "two\n", 4), 4);
    r.reset();
    EXPECT_EQ(r.saved, -1);
    EXPECT_TRUE(identity(1) == console);
    r.reset();   // idle: nothing
  }
  EXPECT_EQ(slurp(first), "old\nnew\n");
  EXPECT_EQ(slurp(second), "two\n");
}

TEST_F(StreamTest, SwitchToReadsStandardInputFromAFile) {
  const std::string p = file("input.txt", "from file");
  Redirect r(0);
  ASSERT_EQ(r.switchTo(ZuString(p.c_str()), "r"), 0);
  char buf[32] = {};
  // The text has 9 bytes. Reading one less than the buffer size keeps a terminating zero in place.
  EXPECT_EQ(::read(0, buf, sizeof buf - 1), 9);
  EXPECT_STREQ(buf, "from file");
  r.reset();
}

TEST_F(StreamTest, SwitchToAMissingDirectoryFailsAndSaysNothing) {
  const FileIdentity console = identity(1);
  FILE *capture = std::tmpfile();
  ASSERT_NE(capture, nullptr);
  conErr.setFp(capture);
  const std::string bad = dir + "/missing/out.txt";
  Redirect out(1), in(0);
  const int wr = out.switchTo(ZuString(bad.c_str()), "w");
  const int rd = in.switchTo(ZuString(bad.c_str()), "r");
  // conErr must leave the capture file before that is closed below.
  conErr.setFp(stderr);
  EXPECT_EQ(wr, -1);
  EXPECT_EQ(rd, -1);
  EXPECT_EQ(out.saved, -1);
  EXPECT_TRUE(identity(1) == console);
  std::rewind(capture);
  char buf[512] = {};
  const size_t n = std::fread(buf, 1, sizeof buf - 1, capture);
  std::fclose(capture);
  // The caller reports the failure in its own words: the user's file is no
  // temporary file.
  EXPECT_EQ(std::string(buf, n), "");
}

TEST_F(StreamTest, OutputBufferedBeforeASwitchStaysWithTheOldTarget) {
  const std::string before = file("before.txt", "");
  const std::string during = path("during.txt");
  // Sends standard output to a file first, so that what counts as the old target can be read back.
  Redirect keep(1);
  ASSERT_EQ(keep.switchTo(ZuString(before.c_str()), "w"), 0);
  // switchTo() has to flush this before it replaces the descriptor, or the text would land in
  // during.txt. In the same way reset() must flush "redirected " before it restores the old
  // target, where "after" then follows "buffered ".
  conOut << "buffered ";   // still in the stdio buffer
  {
    Redirect r(1);
    ASSERT_EQ(r.switchTo(ZuString(during.c_str()), "w"), 0);
    conOut << "redirected ";
    r.reset();
  }
  conOut << "after";
  keep.reset();
  EXPECT_EQ(slurp(before), "buffered after");
  EXPECT_EQ(slurp(during), "redirected ");
}
