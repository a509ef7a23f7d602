// Completion in real scratch directories: candidates, the common part,
// quoting, variables, special folders, command names, listing and cycling.
#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/completion.h"
#include "foundation/encoding.h"
#include "shell/dosshell.h"
#include "shell/shell.h"
#include "tests/fs/fs_fixture.h"
#include "tests/shell/testshell.h"

namespace {

// The editor with scripted keys and its output kept; the prompt is "> ".
class ScriptedEditor : public DosShell {
 public:
  std::deque<int> keys;
  std::string out;
  int getkey() override {
    if (keys.empty()) return -1;
    const int k = keys.front();
    keys.pop_front();
    return k;
  }
  void putchr(int c) override { out += static_cast<char>(c); }
  void putText(const char *s, int n) override { out.append(s, n); }
  void putbs(int n) override { out.append(n > 0 ? n : 0, '\b'); }
  void end() override {}
  int prompt() override {
    out += "> ";
    setWidth(78);
    return 78;
  }
  void type(const std::string &s) {
    for (unsigned char c : s) keys.push_back(c);
  }
  // Types the keys, then Enter; the accepted line.
  std::string line(const std::string &typed) {
    type(typed);
    keys.push_back(0x0D);
    ZuString l;
    (*this)(l);
    return l.chars();
  }
};

// Runs `between` as the second Tab is read, before the editor acts on it.
class ChangingEditor : public ScriptedEditor {
 public:
  std::function<void()> between;
  int getkey() override {
    const int k = ScriptedEditor::getkey();
    if (k == '\t' && ++tabs == 2 && between) between();
    return k;
  }

 private:
  int tabs = 0;
};

// The screen lines that the output draws (backspace, line feed, overwrite).
std::vector<std::string> render(const std::string &out) {
  std::vector<std::string> lines(1);
  size_t col = 0;
  for (char c : out) {
    if (c == '\n') {
      lines.emplace_back();
      col = 0;
    } else if (c == '\b') {
      if (col > 0) --col;
    } else {
      std::string &l = lines.back();
      if (l.size() <= col) l.resize(col + 1, ' ');
      l[col++] = c;
    }
  }
  for (std::string &l : lines) l.erase(l.find_last_not_of(' ') + 1);
  return lines;
}

std::vector<std::string> texts(const ZuVector &list) {
  std::vector<std::string> v;
  for (int i = 0; i < list.size(); ++i) {
    v.push_back(static_cast<const ZuString *>(static_cast<const ZuPair *>(list.at(i))->first())->chars());
  }
  return v;
}

class Complete : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    enter();
    properties.remove("nullcomplete");
  }
  void TearDown() override {
    properties.remove("nullcomplete");
    ScratchDir::TearDown();
  }
  ScriptedEditor ed;
};

TEST_F(Complete, CommonPartIgnoringCaseAndListingOnTheSecondTab) {
  file("Makefile");
  file("main.c");
  EXPECT_EQ(ed.line("edit ma\t"), "edit ma");
  ScriptedEditor again;
  EXPECT_EQ(again.line("edit ma\t\t"), "edit ma");
  const std::vector<std::string> screen = render(again.out);
  ASSERT_GE(screen.size(), 3u);
  EXPECT_EQ(screen[1], "main.c   Makefile");
  EXPECT_EQ(screen[2], "> edit ma");
  ScriptedEditor one;
  EXPECT_EQ(one.line("edit mak\t"), "edit Makefile ");
  ScriptedEditor upper;
  EXPECT_EQ(upper.line("edit MAI\t"), "edit main.c ");
}

TEST_F(Complete, DirectoriesGetTheirSeparatorAndQuotes) {
  mkdir("Program Files");
  mkdir("src/lib");
  file("src/lib/a.c");
  ASSERT_EQ(::symlink("src/lib", (dir + "/tolib").c_str()), 0);
  ASSERT_EQ(::symlink("missing", (dir + "/gone").c_str()), 0);
  const struct { const char *typed, *line; } table[] = {
      {"cd to\t", "cd tolib\\"},     // a link to a directory
      {"ls go\t", "ls gone "},         // a link to nothing
      {"cd \"Prog\t", "cd \"Program Files\"\\"},   // the separator outside the quotes
      {"cd Prog\t", "cd \"Program Files\"\\"},
      {"cd sr\t", "cd src\\"},
      {"cd src/l\t", "cd src/lib/"},
      {"ls src\\lib\\\t", "ls src\\lib\\a.c "},
  };
  for (const auto &row : table) {
    ScriptedEditor e;
    EXPECT_EQ(e.line(row.typed), row.line) << row.typed;
  }
}

// Inside the word's quotes \" is the quote of the name.
TEST_F(Complete, EscapedQuoteInTheWordIsTheNamesQuote) {
  file("say \"hi\" there.txt");
  file("say x.txt");
  EXPECT_EQ(ed.line("cat \"say \\\"h\t"), "cat 'say \"hi\" there.txt' ");
}

// Which candidates a word gets: the Tab after a completed directory goes
// into it, a word after "=" completes as a name, the directory commands get
// directories, names starting with "." come only when typed so.
TEST_F(Complete, CandidateRules) {
  mkdir("single");
  file("single/only.txt");
  mkdir("subdir");
  file("subfile");
  file("data.bin");
  file(".hidden");
  mkdir(".config");
  const struct { const char *typed, *line; } table[] = {
      {"cat sing\t", "cat single\\"},
      {"cat sing\t\t", "cat single\\only.txt "},
      {"dd if=da\t", "dd if=data.bin "},
      {"dd if=da\tof=sub\t", "dd if=data.bin of=sub"},
      {"cd sub\t", "cd subdir\\"},
      {"pushd sub\t", "pushd subdir\\"},
      {"RMDIR sub\t", "RMDIR subdir\\"},
      {"mkdir sub\t", "mkdir subdir\\"},
      {"cat sub\t", "cat sub"},
      {"cat .h\t", "cat .hidden "},
      {"cd .\t", "cd .config\\"},
  };
  for (const auto &row : table) {
    ScriptedEditor e;
    EXPECT_EQ(e.line(row.typed), row.line) << row.typed;
  }
  // Tab Tab on an empty word lists no dot-files.
  properties.put("nullcomplete", new ZuString("1"));
  ScriptedEditor listing;
  listing.line("cat \t\t");
  const std::vector<std::string> screen = render(listing.out);
  ASSERT_GE(screen.size(), 3u) << listing.out;
  EXPECT_EQ(screen[1], "data.bin single\\  subdir\\  subfile");
}

// After "=" too a name goes into the line as one word, quoted.
TEST_F(Complete, ANameAfterAnEqualsSignStaysOneWord) {
  file("dump;touch canary");
  EXPECT_EQ(ed.line("dd if=du\t"), "dd if=\"dump;touch canary\" ");
}

// The second Tab lists what the directory holds then, whatever changed it
// after the first.
TEST_F(Complete, SecondTabSeesTheDirectoryAsItIsThen) {
  struct Row { const char *sub; std::function<void(const std::string &)> change; const char *listed; };
  const Row table[] = {
      {"same", [](const std::string &) {}, "ab1 ab2"},
      {"added", [](const std::string &d) { std::ofstream(d + "/ab3"); }, "ab1 ab2 ab3"},
      {"removed", [](const std::string &d) { std::filesystem::remove(d + "/ab2"); }, "ab1"},
      {"renamed", [](const std::string &d) { std::filesystem::rename(d + "/ab2", d + "/ab9"); },
       "ab1 ab9"},
      {"kind", [](const std::string &d) {
         std::filesystem::remove(d + "/ab2");
         std::filesystem::create_directory(d + "/ab2");
       }, "ab1  ab2\\"},
  };
  for (const Row &row : table) {
    file(std::string(row.sub) + "/ab1");
    file(std::string(row.sub) + "/ab2");
  }
  // Until the directories' times are old enough to tell a later change.
  for (int tries = 0; tries < 150; ++tries) {
    bool settled = true;
    for (const Row &row : table) {
      ZuDirStamp st;
      ZuDir::stamp((std::string(row.sub) + "\\*").c_str(), st);
      settled = settled && st.settled;
    }
    if (settled) break;
    ::usleep(20000);
  }
  for (const Row &row : table) {
    ChangingEditor e;
    e.between = [&row, this] { row.change(dir + "/" + row.sub); };
    EXPECT_EQ(e.line(std::string("x ") + row.sub + "\\ab\t\t"), std::string("x ") + row.sub + "\\ab");
    const std::vector<std::string> screen = render(e.out);
    ASSERT_GE(screen.size(), 3u) << row.sub;
    EXPECT_EQ(screen[1], row.listed) << row.sub;
  }
}

TEST_F(Complete, EnvironmentVariables) {
  EnvVar a("TOVCOMPL_ALPHA", "1"), b("TOVCOMPL_BETA", "2"), d("TOVCOMPL_DIR", dir.c_str());
  file("apple.txt");
  file("banana.txt");
  const struct { const char *typed, *line; } table[] = {
      {"echo %TOVCOMPL_A\t", "echo %TOVCOMPL_ALPHA% "},
      {"echo %tovcompl_b\t", "echo %TOVCOMPL_BETA% "},
      {"echo ${TOVCOMPL_A\t", "echo ${TOVCOMPL_ALPHA} "},
      {"echo $TOVCOMPL_B\t", "echo $TOVCOMPL_BETA "},
      {"type %TOVCOMPL_DIR%\\a\t", "type %TOVCOMPL_DIR%\\apple.txt "},
      {"type ${TOVCOMPL_DIR}\\b\t", "type ${TOVCOMPL_DIR}\\banana.txt "},
  };
  for (const auto &row : table) {
    ScriptedEditor e;
    EXPECT_EQ(e.line(row.typed), row.line) << row.typed;
  }
  ZuVector list;
  ed.makeCompletionList("%TOVCOMPL_", list);
  std::vector<std::string> got = texts(list);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"%TOVCOMPL_ALPHA%", "%TOVCOMPL_BETA%", "%TOVCOMPL_DIR%"}));
}

TEST_F(Complete, SpecialFolders) {
  ZuDir::specialFolder.put("desktop", new ZuString(dir.c_str()));
  ZuDir::specialFolder.put("1", new ZuString(dir.c_str()));
  mkdir("Docs");
  EXPECT_EQ(ed.line("cd ~de\t"), "cd ~desktop\\");
  ScriptedEditor one;
  EXPECT_EQ(one.line("cd ~1\t"), "cd ~1\\");
  ScriptedEditor below;
  EXPECT_EQ(below.line("cd ~desktop\\Do\t"), "cd ~desktop\\Docs\\");
  ZuDir::specialFolder.remove("desktop");
  ZuDir::specialFolder.remove("1");
}

TEST_F(Complete, EmptyWordOnlyWithNullcomplete) {
  file("only.txt");
  EXPECT_EQ(ed.line("type \t"), "type ");
  properties.put("nullcomplete", new ZuString(""));
  ScriptedEditor e;
  EXPECT_EQ(e.line("type \t"), "type only.txt ");
}

TEST_F(Complete, CommandNamesFromPathByNameAndByPermission) {
  const std::string bin = mkdir("bin");
  file("bin/NOTEPAD.EXE");
  file("bin/notes.txt");
  file("bin/notetool", "", 0755);
  file("bin/notedata", "", 0644);
  mkdir("bin/notedir");
  file("noteLocal.sh", "", 0700);
  file("notePlain");
  mkdir("notebook");
  std::string binDos;
  host::toDos(bin.c_str(), binDos);
  EnvVar path("PATH", (";" + binDos + ";").c_str());
  aliases.put("notealias", new ZuString("x"));
  ZuVector list;
  ed.makeTopCompletionList("note", list);
  EXPECT_EQ(texts(list), (std::vector<std::string>{"notealias", "notebook\\", "noteLocal.sh",
                                                   "NOTEPAD.EXE", "notetool"}));
  ZuVector sub;
  ed.makeTopCompletionList("bin\\note", sub);
  std::vector<std::string> got = texts(sub);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"bin\\NOTEPAD.EXE", "bin\\notedir\\", "bin\\notetool"}));
  ScriptedEditor e;
  EXPECT_EQ(e.line("notep\t"), "NOTEPAD.EXE ");
  aliases.remove("notealias");
}

TEST_F(Complete, BuiltinCommandNamesInCommandPositionOnly) {
  TestShell shell;  // fills the command table
  EnvVar path("PATH", "");
  ZuVector list;
  ed.makeTopCompletionList("p", list);
  std::vector<std::string> got = texts(list);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::string>{"popd", "print", "printerr", "pushd", "pwd"}));
  ZuVector none;
  ed.makeTopCompletionList("__p", none);  // the wrapped forms stay hidden
  EXPECT_EQ(none.size(), 0);
  ScriptedEditor e;
  EXPECT_EQ(e.line("pus\t"), "pushd ");
  EXPECT_EQ(e.line("HEl\t"), "help ");
  EXPECT_EQ(e.line("print pus\t"), "print pus");  // not after the command word
}

TEST_F(Complete, ListingLayoutIsColumnsDownThenAcross) {
  for (int i = 1; i <= 25; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "cand_%04d", i);
    file(name);
  }
  ed.line("x cand\t\t");
  const std::vector<std::string> screen = render(ed.out);
  ASSERT_GE(screen.size(), 6u) << ed.out;
  EXPECT_EQ(screen[1], "cand_0001 cand_0005 cand_0009 cand_0013 cand_0017 cand_0021 cand_0025");
  EXPECT_EQ(screen[4], "cand_0004 cand_0008 cand_0012 cand_0016 cand_0020 cand_0024");
  EXPECT_EQ(screen[5], "> x cand_00");
}

// utf8: columns are as wide as the names show, and the listing fills the
// screen's width.
TEST_F(Complete, Utf8NamesCompleteWholeAndListInTheirColumns) {
  ZuEncoding::setMode(ZuCodeset::utf8);
  properties.put("width", new ZuString("24"));
  file("f\xC3\xA9" "1");                 // fé1: 3 columns
  file("f\xE8\xAA\x9E" "2");             // f語2: 4
  file("f\xE8\xAA\x9E\xE8\xAA\x9E" "3"); // f語語3: 6
  ed.line("x f\t\t");
  const std::vector<std::string> screen = render(ed.out);
  ASSERT_GE(screen.size(), 3u) << ed.out;
  EXPECT_EQ(screen[1], "f\xC3\xA9" "1    f\xE8\xAA\x9E" "2   f\xE8\xAA\x9E\xE8\xAA\x9E" "3");
  // The common part is made of whole characters: 語 and 語, not 語 and 語x.
  file("ab\xE8\xAA\x9E" "x1");
  file("ab\xE8\xAA\x9E" "y2");
  ScriptedEditor two;
  EXPECT_EQ(two.line("x a\t"), "x ab\xE8\xAA\x9E");
  // A stray byte is a character of its own: it is no prefix of the é.
  ScriptedEditor one;
  EXPECT_EQ(one.line("x f\xC3\t"), "x f\xC3");
  properties.remove("width");
  ZuEncoding::setMode(ZuCodeset::sjis);
}

TEST_F(Complete, CyclingForwardBackwardEscEnterAndOtherKeys) {
  file("a1");
  file("a2");
  file("a3");
  const int next = 0x0F, prev = 0x10;   // Ctrl-O (complete_next), Ctrl-P (previous)
  struct Row { std::vector<int> keys; const char *line; };
  const Row table[] = {
      {{'x', ' ', 'a', next, 0x0D}, "x a1"},
      {{'x', ' ', 'a', next, next, next, next, 0x0D}, "x a1"},
      {{'x', ' ', 'a', next, prev, prev, 0x0D}, "x a2"},
      {{'x', ' ', 'a', next, next, 0x1B}, "x a"},
      {{'x', ' ', 'a', next, next, '!'}, "x a2!"},
  };
  for (const Row &row : table) {
    ScriptedEditor e;
    for (int k : row.keys) e.keys.push_back(k);
    e.keys.push_back(0x0D);
    ZuString l;
    e(l);
    EXPECT_EQ(std::string(l.chars()), row.line) << render(e.out).back();
  }
  // The screen as the last key is read: the candidate over the word.
  struct Shown : ScriptedEditor {
    std::string atEnd;
    int getkey() override {
      if (keys.empty() && atEnd.empty()) atEnd = render(out).back();
      return ScriptedEditor::getkey();
    }
  } shown;
  for (int k : {int('x'), int(' '), int('a'), next, next}) shown.keys.push_back(k);
  ZuString l;
  shown(l);
  EXPECT_EQ(shown.atEnd, "> x a2 [2/3]");
}

TEST(CompletePair, ComparesByFirstWithoutCase) {
  ZuPair a(new ZuStringIC("Beta")), b(new ZuStringIC("alpha"), new ZuString("a"));
  EXPECT_GT(a.compare(b), 0);
  EXPECT_EQ(b.second_or_first(), b.second());
  EXPECT_EQ(a.second_or_first(), a.first());
}

}  // namespace
