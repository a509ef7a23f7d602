// The prompt: "$" escapes at a fixed time, the visible width, the edit room.
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "shell/dosshell.h"
#include "tests/fs/fs_fixture.h"

namespace {

class Prompt : public ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    mkdir("usr/local");
    ASSERT_EQ(ZuDir::chdir((dosDir + "\\usr\\local").c_str()), 0);
    properties.remove("width");
    properties.remove("mineditwidth");
  }
  void TearDown() override {
    properties.remove("width");
    properties.remove("mineditwidth");
    ScratchDir::TearDown();
  }
  static std::string expand(const char *tmpl) {
    std::tm t{};
    // tm counts years from 1900 and months from 0, so 2 is March. Nothing normalises the struct
    // here, so the weekday must be set to match the date.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 5;
    t.tm_wday = 2;   // a Tuesday
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    ZuString out;
    DosShell::expandPrompt(tmpl, out, t);
    return out.chars();
  }
};

TEST_F(Prompt, Escapes) {
  const std::string cwd = dosDir + "\\usr\\local";
  const std::string drive(1, cwd[0]);
  const struct { const char *tmpl; std::string shown; } table[] = {
      {"$p$g", cwd + ">"},
      {"$P$_$G", cwd + "\n>"},
      {"$$$A$B$C$F$L$Q$S$V", "$&|()<= TOVAS2"},
      {"$E[32m$H$I", "\x1b[32m\b"},
      {"$N:", drive + ":"},
      {"$W", drive + ":local"},
      {"$T", "09:05:07"},
      {"$D", "2024-03-05 (\x89\xce)"},
      {"$x$1", "$x$1"},
      {"50$", "50$"},
      {"\x93\xfa$g", "\x93\xfa>"},
      {"", cwd + ">"},
  };
  // An empty template gives the same as "$p$g", while unknown escapes and a "$" at the end stay as
  // written.
  for (const auto &row : table) EXPECT_EQ(expand(row.tmpl), row.shown) << row.tmpl;
  ZuString out;
  DosShell::expandPrompt("$R$S$r>", out, 127);   // the exit status
  EXPECT_STREQ(out.chars(), "127 127>");
  // Without a status argument, $R shows 0.
  DosShell::expandPrompt("$R", out);
  EXPECT_STREQ(out.chars(), "0");
}

// A root has no last directory name to shorten to, so $W shows all three characters of it: drive,
// colon and backslash.
TEST_F(Prompt, ShortDirectoryOfARoot) {
  ASSERT_EQ(ZuDir::chdir("\\"), 0);
  ZuString root;
  ZuDir::getcwd(root);
  EXPECT_EQ(expand("$W"), root.chars());
  EXPECT_EQ(root.length(), 3);
}

TEST(PromptWidth, ColumnsAfterTheLastNewlineWithoutEscapes) {
  EXPECT_EQ(DosShell::promptColumns("C:\\OS2>"), 7);
  EXPECT_EQ(DosShell::promptColumns("C:\\OS2\n>"), 1);
  EXPECT_EQ(DosShell::promptColumns("\x1b[32mC:\\>\x1b[0m"), 4);
  EXPECT_EQ(DosShell::promptColumns(""), 0);
}

// The room is the width less the prompt, 80 - 7 = 73 by default. If that is not above the minimum
// of 10, the input moves to a new line and gets the full width. A prompt of 85 leaves 5 columns on
// its second row, hence 75.
TEST_F(Prompt, EditRoomAndTheLineBreak) {
  bool nl = false;
  EXPECT_EQ(DosShell::editRoom(7, nl), 73);
  EXPECT_FALSE(nl);
  EXPECT_EQ(DosShell::editRoom(75, nl), 80);   // room 5 is too small
  EXPECT_TRUE(nl);
  EXPECT_EQ(DosShell::editRoom(70, nl), 80);   // room 10 is too small too
  EXPECT_TRUE(nl);
  EXPECT_EQ(DosShell::editRoom(85, nl), 75);   // a prompt longer than the screen wraps
  EXPECT_FALSE(nl);
  properties.put("width", new ZuString("40"));
  // The leading digits count: 40 - 15 = 25 is enough, 40 - 21 = 19 is not.
  properties.put("mineditwidth", new ZuString("20abc"));
  EXPECT_EQ(DosShell::editRoom(15, nl), 25);
  EXPECT_FALSE(nl);
  EXPECT_EQ(DosShell::editRoom(21, nl), 40);
  EXPECT_TRUE(nl);
  properties.put("width", new ZuString("-3"));
  properties.put("mineditwidth", new ZuString("zero"));
  // 80 - 60 = 20 passes only because the minimum is 10 again; at 20 it would force a line break.
  EXPECT_EQ(DosShell::editRoom(60, nl), 20);   // back to 80 and 10
  EXPECT_FALSE(nl);
}

TEST(ExecutableSuffix, ByNameAndTable) {
  // The table is shared by the whole process, so the entry is removed at the end. Only what
  // follows the last dot is looked up, in either case.
  DosShell::executableSuffix.put("py", new ZuString("python"));
  const struct { const char *name; bool yes; } table[] = {
      {"a.exe", true}, {"A.COM", true}, {"x.Bat", true}, {"y.cmd", true}, {"z.PY", true},
      {"exe", false}, {"a.", false}, {"a.txt", false}, {"a.exe.txt", false},
  };
  for (const auto &row : table) EXPECT_EQ(DosShell::hasExecutableSuffix(row.name), row.yes) << row.name;
  DosShell::executableSuffix.remove("py");
}

}  // namespace
